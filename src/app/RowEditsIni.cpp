/*
 * Copies a row's length, trim, fitting and crop edits into one section of the caller's INI
 * document; the source path is not written here, and saving the document stays with the caller.
 */
#include "app/RowEditsIni.h"

#include "app/IniFile.h"

namespace marvo {

void WriteRowEdits(TIniDocument &doc, const std::string &section, const TlvFilesRecord &row) {
  doc.WriteInteger(section, "Duration", row.Duration);
  doc.WriteInteger(section, "StartTime", row.StartTime);
  doc.WriteInteger(section, "TrimLength", row.TrimLength);
  doc.WriteString(section, "ZoomMode", row.ZoomMode);
  doc.WriteInteger(section, "CropTop", row.CropTop);
  doc.WriteInteger(section, "CropLeft", row.CropLeft);
  doc.WriteInteger(section, "CropBottom", row.CropBottom);
  doc.WriteInteger(section, "CropRight", row.CropRight);
}

}  // namespace marvo
