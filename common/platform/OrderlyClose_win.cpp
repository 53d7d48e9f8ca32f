#include "OrderlyClose.h"

namespace Platform {

// A program with windows is not stopped by signals on Windows: log-off and shut-down
// reach it as the session's commit-data request, which OrderlyClose listens for itself.
void catchStopSignals() { }

} // namespace Platform

void OrderlyClose::listenForStopSignals() { }
