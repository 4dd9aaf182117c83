// The program's entry hands over to the start-up at once.
#include "lib/application.h"

int main() {
  qelvo::run_application();
}
