#pragma once

// The text of a line logged for every frame, written from the frame's bytes
// when the log file's writer thread takes the line: the thread that logs it
// keeps only the time and the bytes, so the text and the log file's memory
// cost it nothing. What writes the text lives as long as the program and
// reads nothing that changes.
class LaterLineText
{
public:
    virtual ~LaterLineText() = default;

    // Writes the text for the bytes at out, as many bytes as the line was
    // logged with; returns the end. Any thread.
    virtual char *writeText(char *out, const char *bytes, int size) const = 0;
};
