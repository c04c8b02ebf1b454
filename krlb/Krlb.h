#pragma once
// The binding library: everything a registrar or a holder of script values includes.
//
// What bindings use is in namespace krlb; krlb::detail is the library's own, and the layering check
// refuses it anywhere outside krlb/ and its tests.
//
//   Classes        ClassBinder (engine classes), defineClass, ClassScope, Scope, isBound
//   Functions      wrap, constructor, factory, overloads (Fn, Ctor, Factory), guard, guarded,
//                  Params (arguments read as other types: Exactly<std::string>, Table)
//   Values         push (a std::unique_ptr hands its object to the VM), is, check, owns,
//                  takeOwnership, fromNumber, Stack, Exactly, Table
//   Signatures     signatureOf (what a bound function takes), declareSignature
//   Errors         raise, argumentError, noMatchingOverload, formatError, pushFunction,
//                  nameFunction, bindingErrorCallback, scriptErrorCallback
//   References     Ref, Function, Key, globals, anchorMainState, closeState
//   Calls          protectedCall and the protected field operations, CallObserver,
//                  setTraceCompiler
//
// A script value of an engine::LifeTracked object carries the object's life: it reads as destroyed
// once the object is gone (or its class ends its life earlier), every use of it then raises the
// bad-argument error, and a VM keeps one value per such object and view.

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
#include "krlb/Signature.h"
#include "krlb/Stack.h"
#include "krlb/TraceCompiler.h"
#include "krlb/Wrap.h"
