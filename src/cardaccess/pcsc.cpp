#include "cardaccess/pcsc.h"

void TPCSCConnector::EnumereLecteurs() { lecteurs_.clear(); }
