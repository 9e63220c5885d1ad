// The Qt widget library exports PendraWidget and nothing else.
#pragma once

#include <QtCore/qglobal.h>

#if defined(PENDRA_QT_BUILDING)
#define PENDRA_QT_EXPORT Q_DECL_EXPORT
#else
#define PENDRA_QT_EXPORT Q_DECL_IMPORT
#endif
