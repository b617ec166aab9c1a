/*
 * Turns a firmware choice into a readable stream, or into an error with a refusal kind, before
 * anything is sent. Built-in images come from Qt resources under :/images/. A user file is read
 * whole into memory, at most one byte past its row's limit, and then checked by CheckFirmwareFile.
 * Bytes already held in a choice get the same size check without any file being read.
 * ChoiceOfLabel and ChoiceCaption translate between a row's label caption and a choice: the row's
 * default label means the built-in image, and any other caption is a file name.
 */
#include "update/Images.h"

#include "update/Versions.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>

namespace kavelo {

uint32_t FirmwareFileLimit(TFirmwareRow row) {
  return row == TFirmwareRow::Handheld ? kMainControllerFirmwareLimit : kRadioModuleFirmwareLimit;
}

QString CheckFirmwareFile(const QString& name, qint64 length, TFirmwareRow row) {
  // An empty file would erase the staging area and the control block before its write fails.
  if (length <= 0)
    return QStringLiteral("%1 is 0 bytes; a firmware file cannot be empty. Nothing was sent.")
        .arg(name);
  const qint64 limit = FirmwareFileLimit(row);
  // The limit is inclusive: a file of exactly limit bytes passes, and limit + 1 is refused.
  if (length <= limit) return QString();
  // In one pass: a file name may hold "%2" itself.
  return QStringLiteral("%1 is %2 bytes; a %3 firmware can be at most %4 bytes. Nothing was sent.")
      .arg(name, QString::number(length),
           row == TFirmwareRow::Handheld ? QStringLiteral("main-controller")
                                         : QStringLiteral("radio-module"),
           QString::number(limit));
}

std::unique_ptr<QIODevice> OpenImage(const char* name) {
  auto file = std::make_unique<QFile>(QStringLiteral(":/images/") + QString::fromLatin1(name));
  // A missing resource yields nullptr; OpenFirmwareImage turns that into an error.
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  return file;
}

TOpenedImage ReadFirmwareFile(const QString& name, TFirmwareRow row) {
  TOpenedImage image;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    image.Error = QStringLiteral("Cannot open file \"%1\": %2").arg(name, file.errorString());
    image.Refusal = TFileRefusal::CannotOpen;
    image.Reason = file.errorString();
    return image;
  }
  const qint64 limit = FirmwareFileLimit(row);
  // A file far too long (a disk image picked by mistake) is refused by its size, unread.
  if (!file.isSequential() && file.size() > limit) {
    image.Error = CheckFirmwareFile(name, file.size(), row);
    image.Refusal = TFileRefusal::TooLong;
    image.Length = file.size();
    return image;
  }
  // One byte past the limit is enough to refuse; a pipe may hand its bytes over in pieces.
  QByteArray bytes;
  // Each read asks only for what is missing up to limit + 1 bytes. With a limit of 1000, a
  // 5000-byte pipe stops after 1001 bytes, enough to refuse it. The loop also ends when a read
  // returns nothing, at end of file or on an error.
  while (bytes.size() <= limit) {
    const QByteArray piece = file.read(limit + 1 - bytes.size());
    if (piece.isEmpty()) break;
    bytes += piece;
  }
  // An empty read can mean end of file or an error; this check tells a partial read apart from a
  // complete one.
  if (file.error() != QFileDevice::NoError) {
    image.Error = QStringLiteral("%1 could not be read whole: %2. Nothing was sent.")
                      .arg(name, file.errorString());
    image.Refusal = TFileRefusal::NotReadWhole;
    image.Reason = file.errorString();
    return image;
  }
  qint64 length = bytes.size();
  // Grown since its size was taken: name the length it has now.
  if (length > limit && !file.isSequential()) length = std::max(length, file.size());
  image.Error = CheckFirmwareFile(name, length, row);
  if (!image.Error.isEmpty()) {
    // Only a length of 0 or less counts as Empty; every other refusal from the check is TooLong.
    image.Refusal = length <= 0 ? TFileRefusal::Empty : TFileRefusal::TooLong;
    image.Length = length;
    return image;
  }
  // The bytes move into an in-memory buffer, so the file closes when this function returns and the
  // stream no longer depends on it.
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  image.Stream = std::move(buffer);
  return image;
}

TFirmwareChoice ChoiceOfLabel(const QString& labelCaption, const QString& versionText,
                              TFirmwareRow row) {
  TFirmwareChoice choice;
  // BuiltIn is set only when the caption equals the row's default label exactly; any other
  // caption, even an empty one, is taken as the file name.
  choice.BuiltIn =
      labelCaption == (row == TFirmwareRow::Handheld ? HMFirmwareLabel() : RMFirmwareLabel());
  if (!choice.BuiltIn) choice.File = labelCaption;
  choice.VersionText = versionText;
  return choice;
}

QString ChoiceCaption(const TFirmwareChoice& choice, TFirmwareRow row) {
  if (!choice.BuiltIn) return choice.File;
  return row == TFirmwareRow::Handheld ? HMFirmwareLabel() : RMFirmwareLabel();
}

TOpenedImage OpenFirmwareImage(const TFirmwareChoice& choice, TFirmwareRow row) {
  // Bytes already held in the choice take precedence over reading the named file; a refusal here
  // sets Error but not Refusal, Reason or Length.
  if (!choice.BuiltIn && choice.Bytes) {
    TOpenedImage image;
    image.Error = CheckFirmwareFile(choice.File, choice.Bytes->size(), row);
    if (!image.Error.isEmpty()) return image;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*choice.Bytes);
    buffer->open(QIODevice::ReadOnly);
    image.Stream = std::move(buffer);
    return image;
  }
  if (!choice.BuiltIn) return ReadFirmwareFile(choice.File, row);
  const char* builtInName = row == TFirmwareRow::Handheld ? kImageFirmware : kImageRadioModule;
  TOpenedImage image;
  image.BuiltIn = true;
  image.Stream = OpenImage(builtInName);
  // BuiltIn stays true even when the resource is missing, and only Error tells the caller.
  if (!image.Stream)
    image.Error =
        QStringLiteral("The built-in image %1 is missing").arg(QString::fromLatin1(builtInName));
  return image;
}

} // namespace kavelo
