#pragma once
// The binding library: everything a registrar or a holder of script values includes.

#include "krlb/CallObserver.h"
#include "krlb/ClassBinder.h"
#include "krlb/ClassRecord.h"
#include "krlb/Error.h"
#include "krlb/Function.h"
#include "krlb/Key.h"
#include "krlb/ObjectHolder.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "krlb/Scope.h"
#include "krlb/Stack.h"
#include "krlb/TraceCompiler.h"
#include "krlb/Wrap.h"
