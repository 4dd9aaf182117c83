// The program's entry hands over to the start-up at once.
#include "app/application.h"

int main() {
  qelvo::run_application();
}
