#pragma once

#include <memory>
#include <string>

#include "gui/dialogs/ThemedDialog.h"

namespace Ui {
class TfrmWaterMark;
}

namespace marvo {

// The watermark fields of a source: a text, a picture and an image watermark. Nothing reads them
// yet: the dialog stores nothing, only names the source and keeps what was typed until the program
// ends. The main window keeps its menu entries hidden.
class TfrmWaterMark : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmWaterMark(QWidget *parent, const TThemeSource *themes);
  ~TfrmWaterMark() override;

  void SetSourceFile(const std::string &sourceFile) { FSourceFile = sourceFile; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  std::unique_ptr<Ui::TfrmWaterMark> FUi;
  std::string FSourceFile;
};

}  // namespace marvo
