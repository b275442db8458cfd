#pragma once
// The managed entry points the audio module calls by name on the scripts'
// AudioSettings class. Nothing is called while no managed runtime holds the
// class; an escaping exception is logged and not passed back.
//
//   AudioScriptingClasses::InvokeOnAudioManagerUpdate();          // end of each manager update
//   AudioScriptingClasses::InvokeOnAudioSourcePlay(*source);      // with the source's wrapper
//
// Main thread.
class Object;

namespace AudioScriptingClasses
{
void InvokeOnAudioManagerUpdate();
// The wrapper is made only when the runtime has the entry point.
void InvokeOnAudioSourcePlay(Object& source);
} // namespace AudioScriptingClasses
