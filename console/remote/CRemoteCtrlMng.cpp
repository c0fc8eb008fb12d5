#include "remote/CRemoteCtrlMng.h"

CRemoteCtrlMng::CRemoteCtrlMng()
    : QObject(nullptr)
{
}

CRemoteCtrlMng::~CRemoteCtrlMng() = default;

void CRemoteCtrlMng::InitSet(CPrmCtrl *, unsigned long, QString)
{
}

int CRemoteCtrlMng::ChangeParam(_RCPARAM_INFO *)
{
    return 1;
}

void CRemoteCtrlMng::SetMuteStatus(int, bool)
{
}

void CRemoteCtrlMng::SetSoloStatus(int, bool)
{
}

void CRemoteCtrlMng::Refresh(unsigned long)
{
}

void CRemoteCtrlMng::SetReceiveMsg(unsigned char, unsigned char, unsigned char, bool, unsigned char **changed)
{
    if (changed)
        *changed = nullptr;
}
