#pragma once
// Readable failure messages for Qt strings: gtest would print them as arrays of 2-byte objects.
// In the global namespace, where argument-dependent lookup finds them for QString.

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QJsonValue& value, std::ostream* os) {
  if (value.isString()) {
    *os << '"' << value.toString().toStdString() << '"';
    return;
  }
  if (value.isObject() || value.isArray()) {
    const QJsonDocument doc = value.isObject() ? QJsonDocument(value.toObject())
                                               : QJsonDocument(value.toArray());
    *os << doc.toJson(QJsonDocument::Compact).toStdString();
    return;
  }
  *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
