#pragma once

#include <QString>
#include <QStringList>

// The texts that the benchmarks time and the large-document tests check, made in one place so
// that both speak of the same text.
namespace sample {

// A Japanese body of the given number of lines, about 54 characters each.
QStringList JapaneseBody(int lines);

// Japanese and ASCII lines, one in a thousand of 3,000 characters (far longer than 4096 bytes),
// of about `utf8Bytes` as UTF-8, each ending in '\n'.
QString MixedText(qint64 utf8Bytes, qint64* lines = nullptr);

}  // namespace sample
