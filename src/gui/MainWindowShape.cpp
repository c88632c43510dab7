// The main window's shape: it opens at its designed size or where the user left it, grows (never
// below the designed size), and keeps its place, size, splitter and column widths in the settings
// file for the next start.

#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>

#include "app/GlobalUnit.h"
#include "app/IniFile.h"
#include "app/SourceList.h"
#include "app/WindowPlacement.h"
#include "gui/FileListView.h"
#include "gui/PreviewPane.h"
#include "gui/TfrmMain.h"
#include "gui/widgets/PlayerPanel.h"
#include "ui_TfrmMain.h"

namespace marvo {

namespace {

constexpr int ClientWidth = 760;
constexpr int ClientHeight = 519;
// Of the width beyond the designed size, the list takes two parts and the preview one.
constexpr int ListStretch = 2;
constexpr int PreviewStretch = 1;

TFitRect ToFit(const QRect &rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

std::vector<TFitRect> AvailableScreens() {
  std::vector<TFitRect> screens;
  if (QScreen *primary = QGuiApplication::primaryScreen()) screens.push_back(ToFit(primary->availableGeometry()));
  for (QScreen *screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) screens.push_back(ToFit(screen->availableGeometry()));
  return screens;
}

std::vector<int> DefaultColumnWidths() {
  std::vector<int> widths;
  for (int column = 0; column < TSourceList::ColumnCount; ++column) widths.push_back(TSourceList::ColumnWidth(column));
  return widths;
}

}  // namespace

void TfrmMain::MakeResizable() {
  setMinimumSize(ClientWidth, ClientHeight);
  QSplitter *splitter = FUi->splList;
  splitter->setStretchFactor(splitter->indexOf(FUi->lvFiles), ListStretch);
  FPreview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  splitter->setStretchFactor(splitter->indexOf(FPreview), PreviewStretch);
  // The panel takes the pane's room; the player fits the picture into it keeping its shape.
  TPlayerPanel *panel = FPreview->Panel();
  panel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (auto *pane = qobject_cast<QBoxLayout *>(FPreview->layout())) pane->setStretchFactor(panel, 1);
  FColumnWidths = DefaultColumnWidths();
  connect(FUi->lvFiles->header(), &QHeaderView::sectionResized, this, &TfrmMain::ColumnResized);
}

void TfrmMain::RestoreShape() {
  const TWindowShape shape = ReadWindowShape(TIniFile(GlobalObject().SettingsFile()),
                                             static_cast<size_t>(FUi->splList->count()), TSourceList::ColumnCount);
  const TFitRect place = PlaceWindow(shape.Normal, ClientWidth, ClientHeight, AvailableScreens());
  setGeometry(place.Left, place.Top, place.Width, place.Height);
  if (shape.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (shape.Splitter) FUi->splList->setSizes(QList<int>(shape.Splitter->begin(), shape.Splitter->end()));
  if (shape.Columns) FColumnWidths = *shape.Columns;
  if (FColumnsShown) ShowColumnWidths();
}

void TfrmMain::SaveShape() {
  TWindowShape shape;
  const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  if (normal.isValid()) shape.Normal = ToFit(normal);
  shape.Maximized = isMaximized();
  const QList<int> sizes = FUi->splList->sizes();
  shape.Splitter = std::vector<int>(sizes.begin(), sizes.end());
  shape.Columns = FColumnWidths;
  try {
    TIniFile settings(GlobalObject().SettingsFile());
    WriteWindowShape(settings, shape);
  } catch (const EIniFileException &) {
    // A settings file that cannot be written costs the window its shape, never its close.
  }
}

void TfrmMain::ShowColumnWidths() {
  const std::vector<int> widths = FColumnWidths;
  for (int column = 0; column < TSourceList::ColumnCount && column < static_cast<int>(widths.size()); ++column)
    FUi->lvFiles->setColumnWidth(column, widths[column]);
}

void TfrmMain::ColumnResized() {
  // Only a list with its columns has widths of its own: the columns go when it is emptied.
  QHeaderView *header = FUi->lvFiles->header();
  if (!FColumnsShown || header->count() != TSourceList::ColumnCount) return;
  FColumnWidths.clear();
  for (int column = 0; column < TSourceList::ColumnCount; ++column)
    FColumnWidths.push_back(header->sectionSize(column));
}

}  // namespace marvo
