#include "lib/run.h"

int main() {
  larkspan::run();
}
