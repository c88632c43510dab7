#pragma once

#include <string>

#include "app/SourceFileRecord.h"

namespace marvo {

class TIniDocument;

// The edits of a row (length, trim, fitting, crop) as the keys of one section, as the batch journal
// and queue files store them beside the row's source.
void WriteRowEdits(TIniDocument &doc, const std::string &section, const TlvFilesRecord &row);

}  // namespace marvo
