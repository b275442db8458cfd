#pragma once
// Strict number parsing and number formatting of the class library, with the
// invariant culture ("." decimals, "," groups, "-" and "+" signs, "Infinity",
// "-Infinity" and "NaN"):
//
//   int32_t level = corvid::ParseInt32(text);          // " -42 " -> -42; "4x" FormatException
//   float weight = 0.0f;
//   if (corvid::TryParseSingle(text, weight)) ...      // "1,250.5" -> 1250.5, "1e3" -> 1000
//   corvid::String* shown = corvid::FormatSingle(2.5f, corvid::NewString("F2"));   // "2.50"
//   corvid::String* line = corvid::FormatComposite(corvid::NewString("{0} of {1:N0}"),
//                                                  {corvid::Box(3), corvid::Box(12000)});   // "3 of 12,000"
//
// Parse raises ArgumentNullException for null, FormatException for text that
// is not a number of the kind, OverflowException for one out of its range
// (floats too, as the class library of the device does); TryParse answers false
// instead and leaves 0. Floats format from their 7 (double: 15) significant
// digits, rounding halves away from zero; "R" gives the shortest text that
// reads back to the same value. Formats: "G[n]", "F[n]", "N[n]", "D[n]", "E[n]",
// "X[n]", "P[n]", "R" and custom patterns of "0", "#", ".", ",", "%", quoted
// literals and "\" escapes. Any thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace corvid
{
// System.FormatException and System.OverflowException.
class FormatException : public SystemException
{
};
class ArithmeticException : public SystemException
{
};
class OverflowException : public ArithmeticException
{
};

int32_t ParseInt32(const String* text);
int64_t ParseInt64(const String* text);
float ParseSingle(const String* text);
double ParseDouble(const String* text);
bool TryParseInt32(const String* text, int32_t& value);
bool TryParseInt64(const String* text, int64_t& value);
bool TryParseSingle(const String* text, float& value);
bool TryParseDouble(const String* text, double& value);

// ToString(format); a null or empty format is "G". An unknown standard format
// raises FormatException.
String* FormatInt32(int32_t value, const String* format = nullptr);
String* FormatInt64(int64_t value, const String* format = nullptr);
String* FormatSingle(float value, const String* format = nullptr);
String* FormatDouble(double value, const String* format = nullptr);

// String.Format: "{index[,alignment][:format]}", "{{" and "}}" for braces.
// Arguments are boxed numbers, strings, booleans, characters or any object
// (its "ToString" method when its class has one, else its full class name);
// null reads as the empty text. A bad item or an index past the arguments
// raises FormatException.
String* FormatComposite(const String* format, const ArrayOf<Object*>* arguments);
String* FormatComposite(const String* format, std::initializer_list<Object*> arguments);

// The same as UTF-8 text, for native callers and the other classes here.
std::string FormatDoubleText(double value, const char* format, int significantDigits);
std::string FormatInt64Text(int64_t value, const char* format);
// UTF-8 text of one argument as composite formatting shows it.
std::string FormatArgumentText(Object* argument, const std::string& format);

namespace numbers_detail
{
bool RegisterNumberClasses(Image* corlib);
} // namespace numbers_detail
} // namespace corvid
