// A program that calls a function glibc 2.36 brought (arc4random): the glibc
// check must refuse it at a 2.35 floor.
#include <cstdlib>

int main() { return static_cast<int>(::arc4random() % 2); }
