#pragma once
// Shader property ids from managed strings, for the script bindings that name
// shader properties.
//
//   int id = ScriptingStringToProperty(name);   // -1 for a null string
class ICallString;

// The interned property id of the string's text (added to the name table when
// new); -1, without touching the table, for a null string.
int ScriptingStringToProperty(ICallString& name);
