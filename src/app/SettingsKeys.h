#pragma once

// Names of the user settings file's [settings] keys and the defaults that every reader shares.
// Folder keys have no shared default: each reader applies its own (DefaultOutputFolder() or
// DefaultSnapshotFolder() of common/Paths.h).
namespace marvo::settings {

inline constexpr char Section[] = "settings";

inline constexpr char SkinIndex[] = "skinIndex";  // colour theme 0..6
inline constexpr int SkinIndexDefault = 0;
inline constexpr char OutPutFormat[] = "OutPutFormat";  // catalogue index of the current profile
// "MP4 H.264 Same Size as Source (*.mp4)": a fresh settings file gives a file that plays everywhere
// at the source's own size, not the 320x240 of the catalogue's first (iPod) entry.
inline constexpr int OutPutFormatDefault = 42;
inline constexpr char OutPutDir[] = "OutPutDir";
inline constexpr char Priority[] = "priority";  // 0 idle, 1 normal, 2 lower, 3 lowest
inline constexpr int PriorityDefault = 1;
inline constexpr char SnapOutPutDir[] = "SnapOutPutDir";
inline constexpr char SnapFullSize[] = "snapFullSize";  // flags: 1 on, anything else off
inline constexpr char SnapSmallSize[] = "snapSmallSize";
inline constexpr char SnapBmp[] = "snapBmp";
inline constexpr char SnapJpg[] = "snapJpg";
inline constexpr bool SnapFlagDefault = true;
inline constexpr char JpgCmp[] = "jpgCmp";  // JPEG quality 1..100
inline constexpr int JpgCmpDefault = 30;
// Addresses of the Help menu and the about box; empty (the default): the help opens the installed
// manual, and the web site and support entries are hidden (see app/HelpLinks.h).
inline constexpr char HelpPage[] = "HelpPage";
inline constexpr char WebSite[] = "WebSite";
inline constexpr char SupportPage[] = "SupportPage";

// The shape of the resizable windows as the user left them (see app/WindowPlacement.h).
inline constexpr char MainWindow[] = "mainWindow";                    // "x,y,w,h" when not maximised
inline constexpr char MainWindowMaximized[] = "mainWindowMaximized";  // flag
inline constexpr char MainSplitter[] = "mainSplitter";                // list and preview widths
inline constexpr char ListColumns[] = "listColumns";                  // the source list's column widths
inline constexpr char CropDialogSize[] = "cropDialog";                // "w,h"
inline constexpr char TrimDialogSize[] = "trimDialog";                // "w,h"

}  // namespace marvo::settings
