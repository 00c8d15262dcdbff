// The program's entry point.
#include "lib/run.h"

int main() {
  larkspan::run();
}
