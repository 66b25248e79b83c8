#include "workingfolder.h"

#include <QDir>

WorkingFolder::WorkingFolder() : m_temporary(std::make_unique<QTemporaryDir>())
{
    if (m_temporary->isValid())
        enter(m_temporary->path());
}

WorkingFolder::WorkingFolder(const QString &path)
{
    enter(path);
}

WorkingFolder::~WorkingFolder()
{
    // Before the temporary folder goes: a working folder that is gone would
    // leave the next test nowhere to write.
    leave();
}

QString WorkingFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

bool WorkingFolder::leave()
{
    if (!m_entered)
        return true;
    m_entered = false;
    return QDir::setCurrent(m_previous);
}

void WorkingFolder::enter(const QString &path)
{
    m_previous = QDir::currentPath();
    m_path = path;
    m_entered = QDir::setCurrent(path);
}
