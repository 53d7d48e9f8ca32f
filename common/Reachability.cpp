/*
 * Gives the abstract reachability source its out-of-line destructor.
 */
#include "Reachability.h"

Reachability::~Reachability() = default;
