// Window navigation: the display shows one page at a time, a leaf of the
// template's window tree. The current position is a route (level bytes, then
// 0xFF); it changes when a part or the master is selected, when the page keys
// are pressed and when a key-on jump fires, and every change sends the leave
// and enter messages, draws the new page and asks the editor for the window
// the page stands for.
#include "remote/CRemoteCtrlMng.h"
#include "remote/CRemoteCtrlMng_p.h"

#include <QDebug>

using namespace RemoteCtrlInternal;

namespace {

// Route bytes are read as signed values: 0xFF is -1.
int level(const RemoteCtrl::Route &route, int i)
{
    return static_cast<signed char>(route[size_t(i)]);
}

// The route's first levels, ended there.
RemoteCtrl::Route prefix(const RemoteCtrl::Route &route, int levels)
{
    RemoteCtrl::Route out = route;
    if (levels >= 0 && levels < RemoteCtrl::RouteSize)
        out[size_t(levels)] = RemoteCtrl::RouteEnd;
    return out;
}

// The entry level i of a route below the top picks from list; none when the
// level is outside it.
const windowTreeStruct *pick(const std::vector<windowTreeStruct> *list, const unsigned char *route, int i)
{
    const int index = static_cast<signed char>(route[i]);
    if (index < 0 || index >= int(list->size()))
        return nullptr;
    return &(*list)[size_t(index)];
}

// Whether level i is the last of a route below the top: the end mark or the
// route's last byte follows it.
bool lastLevel(const unsigned char *route, int i)
{
    return i + 1 >= RemoteCtrl::RouteSize - 1 || route[i + 1] == RemoteCtrl::RouteEnd;
}

// The page-kind key's LED picks the top windows of mode 1.
bool pageKindLit(const std::vector<KEY_INFO> &keys)
{
    return keys.size() > size_t(RemoteCtrl::PageKindKey) && keys[RemoteCtrl::PageKindKey].ledState == 127;
}

} // namespace

int CRemoteCtrlMng::RouteDepth(const RemoteCtrl::Route &route)
{
    for (int i = 0; i < RemoteCtrl::RouteSize; ++i)
        if (route[size_t(i)] == RemoteCtrl::RouteEnd)
            return i;
    return -1;
}

const TOP_WINDOW_TREE *CRemoteCtrlMng::TopWindow(const RemoteCtrl::Route &route) const
{
    const int top = level(route, 0);
    if (RouteDepth(route) < 1 || top < 0 || top >= int(m_topWindows.size()))
        return nullptr;
    return &m_topWindows[size_t(top)];
}

bool CRemoteCtrlMng::SearchWindowNumber(const std::vector<windowTreeStruct> *list, const unsigned char *route,
                                        int &out) const
{
    // route points at level 1 of a 16-byte route; the end mark stops it
    // before its last byte.
    for (int i = 0; list && i < RemoteCtrl::RouteSize - 1; ++i) {
        const windowTreeStruct *at = pick(list, route, i);
        if (!at)
            return false;
        const windowTreeStruct &entry = *at;
        if (!entry.child) {
            if (entry.windowNumber == -1)
                return false;
            out = entry.windowNumber;
            return true;
        }
        list = entry.child.get();
    }
    return false;
}

int CRemoteCtrlMng::GetWindowNumber(const RemoteCtrl::Route &route) const
{
    const TOP_WINDOW_TREE *top = TopWindow(route);
    if (!top)
        return -1;
    if (!top->subTree)
        return top->windowNumber;
    int window = -1;
    return SearchWindowNumber(top->subTree.get(), route.data() + 1, window) ? window : -1;
}

bool CRemoteCtrlMng::SearchCategorySize(const std::vector<windowTreeStruct> *list, const unsigned char *route,
                                        int &out) const
{
    // Levels 1 .. depth - 1 of the route, at most 14.
    for (int i = 0; list && i < RemoteCtrl::RouteSize - 1; ++i) {
        const windowTreeStruct *at = pick(list, route, i);
        if (!at)
            return false;
        const windowTreeStruct &entry = *at;
        if (!entry.child && entry.windowNumber != -1)
            return false;
        if (lastLevel(route, i)) {
            if (!entry.child)
                return false;
            out = int(entry.child->size());
            return true;
        }
        list = entry.child.get();
    }
    return false;
}

int CRemoteCtrlMng::GetCategorySize(const RemoteCtrl::Route &route) const
{
    const TOP_WINDOW_TREE *top = TopWindow(route);
    if (!top)
        return -1;
    if (RouteDepth(route) == 1)
        return top->subTree ? int(top->subTree->size()) : -1;
    int size = -1;
    return SearchCategorySize(top->subTree.get(), route.data() + 1, size) ? size : -1;
}

bool CRemoteCtrlMng::SearchDispShiftNumber(const std::vector<windowTreeStruct> *list, const unsigned char *route,
                                           int &out) const
{
    for (int i = 0; list && i < RemoteCtrl::RouteSize - 1; ++i) {
        const windowTreeStruct *at = pick(list, route, i);
        if (!at)
            return false;
        const windowTreeStruct &entry = *at;
        if (!entry.child || lastLevel(route, i)) {
            out = entry.dispShift;
            return true;
        }
        list = entry.child.get();
    }
    return false;
}

int CRemoteCtrlMng::GetDispShiftNumber(const RemoteCtrl::Route &route) const
{
    const TOP_WINDOW_TREE *top = TopWindow(route);
    if (!top || !top->subTree || RouteDepth(route) < 2)
        return -1;
    int shift = -1;
    return SearchDispShiftNumber(top->subTree.get(), route.data() + 1, shift) ? shift : -1;
}

void CRemoteCtrlMng::AnnouncePage(int guiWindow, int previous)
{
    const int sub = level(m_route, 1);
    if (previous != -1)
        qDebug("SetCurrentDisp: %d %d (%d)\n", guiWindow, sub, previous);
    else
        qDebug("SetCurrentDisp: %d %d\n", guiWindow, sub);
    emit openGuiWindow(guiWindow, sub, previous);
}

void CRemoteCtrlMng::LeavePage(const TOP_WINDOW_TREE *top)
{
    // The form keeps its last page, for when a top window of it is chosen again.
    if (top && top->formIndex >= 0 && top->formIndex < int(m_windForms.size()))
        m_windForms[size_t(top->formIndex)].savedRoute = m_route;
    SendMsgAfterChange(CurrentWindow());
}

void CRemoteCtrlMng::AnnounceMove(int left)
{
    const TOP_WINDOW_TREE *now = TopWindow(m_route);
    const int g1 = now ? now->guiWindow : 0;
    // With the modifier held, or on the same window, the editor keeps the
    // window it left open.
    AnnouncePage(g1, !ModifierPressed() && g1 != left ? left : -1);
}

void CRemoteCtrlMng::ShowCurrentPage(int left)
{
    const int window = CurrentWindow();
    if (!WindowIndex(window))
        return;
    SendMsgBeforeChange(window);
    MakeLcdString(window);
    AnnounceMove(left);
    m_faderDisplay = false;
    ClearLcdOverField();
}

// ---------------------------------------------------------------- following the selection

void CRemoteCtrlMng::ChangeLcdPage()
{
    const bool kindLit = pageKindLit(m_keys);
    int found = -1;
    for (size_t t = 0; t < m_topWindows.size() && found < 0; ++t) {
        const TOP_WINDOW_TREE &top = m_topWindows[t];
        const bool modeFits = (top.mode == 0 && !kindLit) || (top.mode == 1 && kindLit);
        bool partFits = false;
        if (top.bank == -1)
            partFits = top.part == -1 || (top.part == 8 && m_selectedPart == 8 * m_bankCount);
        else
            partFits = top.part + 8 * top.bank == m_selectedPart;
        if (modeFits && partFits)
            found = int(t);
    }
    if (found < 0)
        return;
    const TOP_WINDOW_TREE &next = m_topWindows[size_t(found)];
    const TOP_WINDOW_TREE *previous = TopWindow(m_route);
    // A route that starts in no top window has nothing to leave or keep.
    if (!previous || previous->guiWindow < 0) {
        TreeRouteRestore();
        return;
    }
    const int g0 = previous->guiWindow;
    LeavePage(previous);
    if (next.formIndex == previous->formIndex) {
        m_route[0] = static_cast<unsigned char>(found);
    } else {
        const int depth = RouteDepth(m_route);
        if (depth < 0 || next.formIndex < 0 || next.formIndex >= int(m_windForms.size())) {
            TreeRouteRestore();
            return;
        }
        // The other form's last page, at the depth the route had.
        RemoteCtrl::Route route = m_windForms[size_t(next.formIndex)].savedRoute;
        route[0] = static_cast<unsigned char>(found);
        route[size_t(depth)] = RemoteCtrl::RouteEnd;
        m_route = route;
    }
    ShowCurrentPage(g0);
}

// ---------------------------------------------------------------- paging

void CRemoteCtrlMng::ChangeLcdPage(int direction)
{
    const int depth = RouteDepth(m_route);
    if (depth < 2 || depth > RemoteCtrl::RouteSize - 1)
        return;
    const int last = depth - 1;
    const RemoteCtrl::Route parent = prefix(m_route, last);
    const int pages = GetCategorySize(parent);
    RemoteCtrl::Route route = m_route;
    if (direction != 0 && last == 1) {
        // Two levels: the pages of one top window, round in a ring; the top
        // window itself is left as it is.
        if (pages < 1)
            return;
        const int page = level(m_route, 1);
        if (direction > 0)
            route[1] = static_cast<unsigned char>(page >= pages - 1 ? 0 : page + 1);
        else
            route[1] = static_cast<unsigned char>(page > 0 ? page - 1 : pages - 1);
    } else if (direction != 0) {
        const int parents = GetCategorySize(prefix(m_route, last - 1));
        const bool jump =
            m_keys.size() > size_t(RemoteCtrl::PageJumpKey) && m_keys[RemoteCtrl::PageJumpKey].pressState != 0;
        const int shift = GetDispShiftNumber(parent);
        const int page = level(m_route, last);
        const int parentIndex = level(m_route, last - 1);
        const auto moveParent = [&](int step) {
            if (step > 0)
                route[size_t(last - 1)] = static_cast<unsigned char>(parentIndex < parents - 1 ? parentIndex + 1 : 0);
            else
                route[size_t(last - 1)] = static_cast<unsigned char>(parentIndex > 0 ? parentIndex - 1 : parents - 1);
            return prefix(route, last);
        };
        if (direction > 0) {
            if (!jump || shift == -1) {
                if (page >= pages - 1) {
                    moveParent(1);
                    route[size_t(last)] = 0;
                } else {
                    route[size_t(last)] = static_cast<unsigned char>(page + 1);
                }
            } else if (shift > page) {
                route[size_t(last)] = static_cast<unsigned char>(shift);
            } else {
                const int nextShift = GetDispShiftNumber(moveParent(1));
                route[size_t(last)] = static_cast<unsigned char>(nextShift == -1 ? 0 : nextShift);
            }
        } else {
            if (!jump || shift == -1) {
                if (page > 0) {
                    route[size_t(last)] = static_cast<unsigned char>(page - 1);
                } else {
                    const int nextPages = GetCategorySize(moveParent(-1));
                    route[size_t(last)] = static_cast<unsigned char>(nextPages - 1);
                }
            } else if (shift < page) {
                route[size_t(last)] = static_cast<unsigned char>(shift);
            } else {
                const RemoteCtrl::Route nextParent = moveParent(-1);
                const int nextShift = GetDispShiftNumber(nextParent);
                route[size_t(last)] =
                    static_cast<unsigned char>(nextShift == -1 ? GetCategorySize(nextParent) - 1 : nextShift);
            }
        }
    }
    if (direction != 0) {
        SendMsgAfterChange(CurrentWindow());
        for (int i = 0; i < depth; ++i)
            m_route[size_t(i)] = route[size_t(i)];
    }
    ShowCurrentPage(-1);
}

// ---------------------------------------------------------------- key-on jumps

void CRemoteCtrlMng::KeyOnAndDisplay(int position)
{
    if (position < 0 || position >= int(m_keys.size()))
        return;
    for (const KEY_ON_JUMP_INFO &jump : m_keyOnJumps) {
        const bool kindLit = pageKindLit(m_keys);
        const bool held = jump.holdKey == -1
            || (jump.holdKey >= 0 && jump.holdKey < int(m_keys.size()) && m_keys[size_t(jump.holdKey)].pressState == 127);
        if (jump.key != position || (jump.mode != -1 && jump.mode != (kindLit ? 1 : 0)) || !held)
            continue;
        const int depth = RouteDepth(m_route);
        if (depth <= 0)
            return;
        const TOP_WINDOW_TREE *current = TopWindow(m_route);
        const int g0 = current ? current->guiWindow : 0;
        LeavePage(current);
        const int target = GetWindowNumber(jump.route);
        SendMsgBeforeChange(target);
        MakeLcdString(target);
        for (int i = 0; i < depth; ++i)
            m_route[size_t(i)] = jump.route[size_t(i)];
        AnnounceMove(g0);
        m_faderDisplay = false;
        const TOP_WINDOW_TREE *now = TopWindow(m_route);
        SendLedMsg(RemoteCtrl::PageKindKey, now && now->mode != 0 ? 127 : 0);
    }
}
