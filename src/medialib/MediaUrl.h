#pragma once

#include <string>

namespace marvo {

// The name to hand to the libraries for a file the user chose. A desktop converter's inputs and
// outputs are local files, and the libraries read a name such as "pipe:0.avi", "concat:a|b" or
// "subfile:..." as a protocol (reading standard input, joining other files); "file:" makes such a
// name the local file it is. Names of the form "scheme://..." are addresses the user meant and stay
// as they are, and so do the names of formats that open no file of their own (a device, a filter
// source), which the name configures.
std::string MediaUrlOf(const std::string &name, bool formatOpensNoFile = false);

// True when MediaUrlOf made the name a local file.
bool IsLocalFileUrl(const std::string &url);

// The name the user chose, back from what MediaUrlOf made of it (a library context's url).
std::string NameOfMediaUrl(const std::string &url);

}  // namespace marvo
