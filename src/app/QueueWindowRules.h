#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/QueueFile.h"

namespace marvo {

class TGlobalObject;

// The main window's File > Save queue and Open queue without their widgets.

// The extension a queue file gets when the name chosen has none.
inline constexpr char QueueFileExtension[] = ".marvoqueue";
// `chosen` with QueueFileExtension added when its file name has no extension.
std::string QueueFileNameFor(const std::string &chosen);

// The window's batch as a queue: the rows Start would convert, the current profile with the user's
// choices for it (its defaults written first when the user never saved any, as a Start would), the
// output folder and the stored priority. Throws what TProfileChoice::EnsureProfileSection throws.
TQueue QueueOfWindow(const TGlobalObject &global, int profile, const std::string &outputFolder,
                     std::vector<TlvFilesRecord> rows);

// What opening a queue does to the list.
struct TQueueOpening {
  enum class TRefusal {
    None,
    // The queue converts without a profile, or with engine options, an extension or two passes:
    // only marvoconv converts it as it says.
    CommandLineOnly,
  };
  TRefusal Refusal = TRefusal::None;
  std::vector<TlvFilesRecord> Rows;  // to append, in the queue's order
  std::vector<std::string> Missing;  // sources found neither by absolute nor by relative name
  // Sources that are no regular file (a named pipe, a device): a batch would wait on their open.
  std::vector<std::string> NotRegular;
};

// `listed` answers whether the list holds a source already (such an item is not added twice).
TQueueOpening PlanQueueOpening(const TQueue &queue, const std::function<bool(const std::string &)> &listed);

}  // namespace marvo
