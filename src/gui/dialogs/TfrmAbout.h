#pragma once

#include <memory>

#include "gui/dialogs/ThemedDialog.h"

namespace Ui {
class TfrmAbout;
}

namespace marvo {

class TLinkLabel;

// The about box: the program's icon, its name and version, and a link to the web site.
class TfrmAbout : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmAbout(QWidget *parent, const TThemeSource *themes);
  ~TfrmAbout() override;

  QString NameVersionText() const;
  TLinkLabel *Link() const;
  // The licence line beside the name and the link.
  QString LicenceText() const;
  QWidget *OkButton() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void OpenLink();

  std::unique_ptr<Ui::TfrmAbout> FUi;
};

}  // namespace marvo
