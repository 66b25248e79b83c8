#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Runs a test in a folder of its own as the working folder: the main window
// reads and writes config.ini there, and relative paths land there. The folder
// before is the working folder again once this ends (or leave() is called).
class WorkingFolder
{
public:
    // A new empty temporary folder, removed when this ends.
    WorkingFolder();
    // A folder the caller keeps.
    explicit WorkingFolder(const QString &path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // True once the folder is the working folder.
    bool entered() const { return m_entered; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;
    // Back to the folder before, early; false when that failed.
    bool leave();

private:
    void enter(const QString &path);

    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_previous;
    QString m_path;
    bool m_entered = false;
};
