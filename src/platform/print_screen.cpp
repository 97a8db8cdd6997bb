#include "platform/machine.h"
// Work in progress: the PNG snapshot.
void Machine::PrintScreen() {}
