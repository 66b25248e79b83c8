#pragma once

#include <QByteArray>

#include <memory>

class QFile;

// One background thread for every log file of the process: the GUI thread
// hands over filled buffers and goes on, so a slow disk never holds a frame
// back. Pieces for one file are written in the order they were handed over.
namespace LogFileWriter {

// Fills the places kept in bytes for lines whose text is written later, as
// `later` describes them, before they are written.
using FillLater = void (*)(char *bytes, const QByteArray &later);

// Queues bytes for the file and returns a ticket for waitFor(). With lines
// to fill, nobody else reads or writes the bytes until the writer is done.
quint64 append(const std::shared_ptr<QFile> &file, const QByteArray &bytes, const QByteArray &later = QByteArray(),
               FillLater fill = nullptr);

// Returns once everything queued up to the ticket is in the file.
void waitFor(quint64 ticket);

} // namespace LogFileWriter
