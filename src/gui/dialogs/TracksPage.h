#pragma once

#include <QWidget>

#include "app/SoundTrackChoice.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QLayout;
class QLineEdit;
class QSpinBox;

namespace marvo {

// The profile settings' page of sound tracks: which tracks to keep (by language or number), whether
// to copy them as they are where the output takes them, and the mixdown.
class TTracksPage : public QWidget {
  Q_OBJECT

 public:
  explicit TTracksPage(QWidget *parent = nullptr);

  // Puts the dialog's `general` boxes on a first page of a page control that takes their place in
  // `mainLayout`, with this page beside them.
  static TTracksPage *Install(QDialog *dialog, QBoxLayout *mainLayout, QLayout *general);

  void Show(const TSoundTrackChoice &choice);
  // What the boxes say. Throws EConvertError for languages that are no ISO 639 codes.
  TSoundTrackChoice Choice() const;

 private:
  QLineEdit *FLanguages;
  QSpinBox *FTrack;
  QCheckBox *FCopy;
  QComboBox *FMixdown;
};

}  // namespace marvo
