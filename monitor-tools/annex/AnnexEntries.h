#pragma once
// The names of the add-on library's entries, in the order of AnnexApiTable: one list for the
// loader's binding by name and for the stand-in library's exports.

#define VX_ANNEX_ENTRIES(X)                                                                        \
    X(vxSubscribePids)                                                                             \
    X(vxUnSubscribePids)                                                                           \
    X(vxRegisterNazoDisplayNotification)                                                           \
    X(vxUnRegisterNazoDisplayNotification)                                                         \
    X(vxRegisterPanelSettingsHandler)                                                              \
    X(vxUnRegisterPanelSettingsHandler)                                                            \
    X(vxPumpMessages)                                                                              \
    X(vxGetNazoDisplayCount)                                                                       \
    X(vxGetNazoDisplay)                                                                            \
    X(vxRequestPanelProperties)                                                                    \
    X(vxSetPanelProperty)                                                                          \
    X(vxSetRotation)                                                                               \
    X(vxGetExecutionState)                                                                         \
    X(vxGetNazoID)                                                                                 \
    X(vxGetDisplayAdapterID)                                                                       \
    X(vxGetCurrentMode)                                                                            \
    X(vxEnableVextrelOSD)                                                                          \
    X(vxGetUIStringInfo)                                                                           \
    X(vxGetUIString)                                                                               \
    X(vxGetMonitorID)                                                                              \
    X(vxGetActivityType)                                                                           \
    X(vxGetRotation)
