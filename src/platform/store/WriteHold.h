// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/ModelContext.h"

#include <QPointer>

#include <functional>

namespace tavrino {

// Holds a context's writes for as long as it lives (see ModelContext::holdWrites).
class WriteHold
{
public:
    WriteHold(ModelContext &context, std::function<void()> completeNow)
        : m_context(&context), m_hold(context.holdWrites(std::move(completeNow)))
    {
    }
    ~WriteHold()
    {
        if (m_context)
            m_context->releaseWrites(m_hold);
    }
    WriteHold(const WriteHold &) = delete;
    WriteHold &operator=(const WriteHold &) = delete;

private:
    QPointer<ModelContext> m_context;
    int m_hold;
};

} // namespace tavrino
