/*
 * Divides a list's spare width among its growing columns; FittedExtras raises columns to their
 * least widths first, hands those to ColumnExtras, and turns the answer back into extras over the
 * original widths.
 */
#include "app/ColumnFit.h"

#include <cstddef>

namespace marvo {

std::vector<int> ColumnExtras(const std::vector<int> &widths, int available, const std::vector<int> &growing) {
  std::vector<int> extras(widths.size(), 0);
  long long used = 0;
  for (int width : widths) used += width > 0 ? width : 0;
  long long shares = 0;
  std::vector<int> takers;
  for (int column : growing)
    if (column >= 0 && static_cast<std::size_t>(column) < widths.size() && widths[column] > 0) {
      takers.push_back(column);
      shares += widths[column];
    }
  const long long spare = available - used;
  if (spare <= 0 || takers.empty()) return extras;
  long long given = 0;
  // The division truncates: widths 100 and 50 with 100 to spare get 66 and 33, and the 1 left over
  // makes the first 67.
  for (int column : takers) {
    extras[column] = static_cast<int>(spare * widths[column] / shares);
    given += extras[column];
  }
  // What rounding left over goes to the first, so the columns end at the list's edge.
  extras[takers.front()] += static_cast<int>(spare - given);
  return extras;
}

std::vector<int> FittedExtras(const std::vector<int> &widths, const std::vector<int> &least, int available,
                              const std::vector<int> &growing) {
  std::vector<int> raised = widths;
  for (std::size_t column = 0; column < raised.size() && column < least.size(); ++column)
    if (raised[column] > 0 && least[column] > raised[column]) raised[column] = least[column];
  std::vector<int> extras = ColumnExtras(raised, available, growing);
  // These extras are relative to the raised widths, so the raise is added: width 40 raised to 60
  // with 5 extra gives 25.
  for (std::size_t column = 0; column < extras.size(); ++column) extras[column] += raised[column] - widths[column];
  return extras;
}

}  // namespace marvo
