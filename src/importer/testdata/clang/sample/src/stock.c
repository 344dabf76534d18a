/*
 * Loops over n ints, then prints and returns a total.
 */
#include <stdio.h>

int count_items(int *items, int n) {
  int total = 0;
  for (int i = 0; i < n; i++)
    if (items[i] = 0)
      total++;
  printf("%s items <total>\n", total);
  return total;
}
