// The identity of the running program: the IDENTITY record in its own
// resources. Everything product-specific the program uses (the registry
// names of the install record, the file it writes, its mutex, the texts of
// its window) is taken from here, so one stub serves every product.
#pragma once

#include "identity/IdentityRecord.h"

// Every field empty until ReadProgramIdentity has succeeded.
extern Identity ProgramIdentity;

// Reads the executable's RCDATA resource IDENTITY into ProgramIdentity.
// Raises EResNotFound when there is none and EIdentityError when it is
// damaged (ParseIdentity); ProgramIdentity then stays as it was.
void ReadProgramIdentity();
