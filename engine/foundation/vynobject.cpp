/*
 * Base versions of the three flag operations, each of which only sets its bit in flags.
 */
#include "foundation/vynobject.h"

void VYN_object::CleanUp(int /*unused*/) { flags |= VYN_OBJECT_READY; }

void VYN_object::CheckReadiness(int /*deep*/) { flags |= VYN_OBJECT_READY; }

void VYN_object::CheckConsistency(int /*deep*/) { flags |= VYN_OBJECT_CONSISTENT; }

// The qualified call runs the base CleanUp, never an override, since derived parts are already
// destroyed here.
VYN_object::~VYN_object() { VYN_object::CleanUp(0); }
