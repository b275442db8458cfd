#pragma once
// The engine's messages, one MessageIdentifier each, declared in Messages.def:
//
//   #include "Runtime/BaseClasses/Messages.h"
//   MessageData data;
//   gameObject.SendMessageAny(kLayerChanged, data);                  // "OnLayersChanged"
//   MessageHandler::Get().RegisterMessageCallback(TypeOf<Transform>(), kDidAddComponent,
//                                                 &OnDidAddComponent, TypeOf<Orrery::Component>());
//
// Ids are assigned at start-up (MessageHandler::Initialize); read messageID only after it.
#include "Runtime/BaseClasses/MessageIdentifier.h"

#define ORRERY_MESSAGE(Identifier, Name, Options, ParameterType, ScriptParameterClassName)                             \
    extern MessageIdentifier Identifier;
#include "Runtime/BaseClasses/Messages.def"
#undef ORRERY_MESSAGE
