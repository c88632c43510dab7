#pragma once

#include <QString>
#include <string>

class QWidget;

namespace marvo {

// The warning of a folder that could not be made and was replaced by the default one, in the
// window's language (the layer below words it in Chinese for the command line).
QString LocalFolderWarning(const std::string &warning);

// Shows it in a warning box with the window's own caption.
void ShowFolderWarning(QWidget *parent, const std::string &warning);

}  // namespace marvo
