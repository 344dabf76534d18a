/*
 * Adds up the ints of a vector; an empty one gives 0.
 */
#include <cstddef>
#include <vector>

int sum_units(const std::vector<int>& units) {
  int total = 0;
  for (std::vector<int>::const_iterator it = units.begin(); it != units.end(); ++it) total += *it;
  int* spare = NULL;
  return spare == NULL ? total : 0;
}
