#pragma once

#include <QString>
#include <optional>

#include "DraftFormat.h"

// Reads a draft file of the drafts folder (a descriptor of it), as the folder's files are opened:
// nothing is followed or waited for, and only a regular file of this user's with one name is
// read. Anything else, or anything cut short, damaged or of another format version, gives the
// reason in `error` and no contents: a draft is never taken in part.
std::optional<TDraftContents> ReadDraft(int folder, const QString& name, QString* error = nullptr);
// The same by path, its folder opened for it.
std::optional<TDraftContents> ReadDraft(const QString& path, QString* error = nullptr);
