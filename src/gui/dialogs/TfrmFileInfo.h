#pragma once

#include <QString>
#include <memory>
#include <string>

#include "gui/dialogs/ThemedDialog.h"

namespace Ui {
class TfrmFileInfo;
}

namespace marvo {

class TCustomAVProbe;
struct TShownBitRate;

// The facts of one source file: name, length, container, picture size, bit rates, frame rate and
// the audio stream. Everything is read afresh every time it is shown; a file that cannot be opened
// is named in a message and leaves the dialog empty.
class TfrmFileInfo : public TThemedDialog {
  Q_OBJECT

 public:
  TfrmFileInfo(QWidget *parent, const TThemeSource *themes);
  ~TfrmFileInfo() override;

  // The file shown next; empty when no row is selected, which shows nothing.
  void SetSourceFile(const std::string &sourceFile) { FSourceFile = sourceFile; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void ClearFacts();
  void ShowFacts();
  void ShowFacts(const TCustomAVProbe &probe);
  // "未知" (unknown) when there is no rate to show; an average is marked as one.
  static QString BitRateText(const TShownBitRate &rate);
  // The stream kind's word for the list of streams.
  static QString KindText(int kind);

  std::unique_ptr<Ui::TfrmFileInfo> FUi;
  std::string FSourceFile;
};

}  // namespace marvo
