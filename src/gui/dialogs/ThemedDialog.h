#pragma once

#include <QDialog>

namespace marvo {

// Who knows the colour theme in use: the main window.
class TThemeSource {
 public:
  virtual ~TThemeSource() = default;
  virtual int CurrentTheme() const = 0;
};

// Gives a window the style sheet of a theme (1..7).
void ApplyTheme(QWidget *window, int theme);

// A dialog that takes the current theme of its source every time it is shown.
class TThemedDialog : public QDialog {
 public:
  TThemedDialog(QWidget *parent, const TThemeSource *themes);

 protected:
  void showEvent(QShowEvent *event) override;
  // The window's client size as designed, grown where its content needs more (a longer text, a
  // larger system font) so that nothing is squeezed or cut off.
  void FixClientSize(int width, int height);
  // A dialog the user may make larger than designed (never smaller): it opens at the size it had
  // when it was last closed, kept in the settings file under `sizeKey`. `grower` (the picture) has
  // its designed size at the designed size and grows by what the dialog grows by.
  void MakeResizable(int width, int height, const char *sizeKey, QWidget *grower);
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  const TThemeSource *FThemes;
  const char *FSizeKey = nullptr;
  QWidget *FGrower = nullptr;
  QSize FGrowerSize;
  QSize FDesignedSize;
};

}  // namespace marvo
