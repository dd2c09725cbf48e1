#pragma once
// The question asked before a capture file goes to the trash. The GUI asks the user in its
// own words; tests answer as they like.

#include <QString>

class IDeleteQuestion {
public:
    virtual ~IDeleteQuestion() = default;
    // True when the user agrees to move the file at path to the trash.
    virtual bool ConfirmMoveToTrash(const QString& path) = 0;
};
