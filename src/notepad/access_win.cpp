// Who may reach the program's files: created for the saver alone, then given the note's access (never
// the folder's, which may let more people in than the note does); the owners that a save trusts.
#include "notepad/save_core.h"

#include <aclapi.h>
#include <memory>
#include <vector>

namespace notepad {
namespace {

// The security identifiers a save trusts: the saver, the Administrators group and SYSTEM, and the two
// placeholders that stand for a file's owner in an access list.
class TrustedSids {
public:
    TrustedSids()
    {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            std::vector<BYTE> buffer(size);
            if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
                const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
                m_user.assign(static_cast<BYTE *>(sid), static_cast<BYTE *>(sid) + ::GetLengthSid(sid));
            }
            ::CloseHandle(token);
        }
        for (const WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinCreatorOwnerSid,
                                               WinCreatorOwnerRightsSid}) {
            std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
            DWORD size = DWORD(sid.size());
            if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
                sid.resize(size);
                m_others.push_back(std::move(sid));
            }
        }
    }

    PSID user() { return m_user.empty() ? nullptr : m_user.data(); }
    bool isSaver(PSID sid) { return user() && ::EqualSid(sid, user()); }
    bool trusts(PSID sid)
    {
        if (isSaver(sid))
            return true;
        for (std::vector<BYTE> &other : m_others) {
            if (::EqualSid(sid, other.data()))
                return true;
        }
        return false;
    }

private:
    std::vector<BYTE> m_user;
    std::vector<std::vector<BYTE>> m_others;
};

TrustedSids &trusted()
{
    static TrustedSids sids;
    return sids;
}

// A protected DACL that lets the saver alone in (files made in a folder of it inherit it).
class SaverOnly {
public:
    SaverOnly()
    {
        const PSID user = trusted().user();
        if (!user)
            return;
        const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user);
        m_acl.resize(size);
        const PACL acl = reinterpret_cast<PACL>(m_acl.data());
        if (!::InitializeAcl(acl, size, ACL_REVISION)
            || !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                        user)
            || !::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
            || !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE)
            || !::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        m_ready = true;
    }
    SECURITY_ATTRIBUTES *attributes() { return m_ready ? &m_attributes : nullptr; }

private:
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor {};
    SECURITY_ATTRIBUTES m_attributes {};
    bool m_ready = false;
};

struct LocalFreer {
    void operator()(void *memory) const { ::LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreer>;

// Allowed entries that apply to the object itself (not only to what is made in it).
template <typename Visit>
void forEachAllowed(PACL dacl, Visit visit)
{
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<ACE_HEADER *>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        visit(PSID(&allowed->SidStart), allowed->Mask);
    }
}

// Whether anybody beyond the trusted owners has access of the kind in the DACL (a missing DACL lets
// everybody in).
bool othersMay(PACL dacl, ACCESS_MASK kinds)
{
    if (!dacl)
        return true;
    bool others = false;
    forEachAllowed(dacl, [&](PSID sid, ACCESS_MASK mask) { others |= (mask & kinds) && !trusted().trusts(sid); });
    return others;
}

}

SECURITY_ATTRIBUTES *saverOnly()
{
    static SaverOnly security;
    return security.attributes();
}

bool giveNoteAccess(HANDLE file, HANDLE note, bool asCopy)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetSecurityInfo(note, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &raw)
        != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor descriptor(raw);
    // No DACL (FAT and the like) would be a NULL one on the file: everyone may do anything.
    if (!dacl || dacl->AceCount == 0)
        return true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(raw, &control, &revision);
    // The system drops entries still marked inherited from an access list it is given as the file's own,
    // which can leave nothing: they are made the file's own here.
    const bool protect = asCopy || (control & SE_DACL_PROTECTED);
    ACL_SIZE_INFORMATION sizes {};
    if (!::GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation))
        return false;
    std::vector<BYTE> buffer(sizes.AclBytesInUse + sizeof(ACL));
    const PACL rebuilt = reinterpret_cast<PACL>(buffer.data());
    if (!::InitializeAcl(rebuilt, DWORD(buffer.size()), dacl->AclRevision))
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
            return false;
        const auto *header = static_cast<ACE_HEADER *>(ace);
        if ((header->AceFlags & INHERITED_ACE) && !protect)
            continue;
        std::vector<BYTE> own(static_cast<BYTE *>(ace), static_cast<BYTE *>(ace) + header->AceSize);
        reinterpret_cast<ACE_HEADER *>(own.data())->AceFlags &= BYTE(~INHERITED_ACE);
        if (!::AddAce(rebuilt, dacl->AclRevision, MAXDWORD, own.data(), DWORD(own.size())))
            return false;
    }
    if (protect && rebuilt->AceCount == 0)
        return true;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
            | (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, rebuilt, nullptr) == ERROR_SUCCESS;
}

bool giveNoteOwner(HANDLE file, HANDLE note)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetSecurityInfo(note, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &raw)
        != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor descriptor(raw);
    if (!owner || trusted().isSaver(owner))
        return true; // the new file is the saver's already
    return ::SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr)
            == ERROR_SUCCESS;
}

bool isPlanted(HANDLE note, const QString &folder)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetSecurityInfo(note, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &raw)
        != ERROR_SUCCESS)
        return false; // a file system without owners
    const SecurityDescriptor noteDescriptor(raw);
    if (!owner || trusted().trusts(owner))
        return false;
    PACL dacl = nullptr;
    raw = nullptr;
    if (::GetNamedSecurityInfoW(nativePath(folder).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &raw)
        != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor folderDescriptor(raw);
    return othersMay(dacl, FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL);
}

bool isOwnAndClosed(const QString &folder)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetNamedSecurityInfoW(nativePath(folder).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                                &raw)
        != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor descriptor(raw);
    return owner && trusted().trusts(owner) && !othersMay(dacl, ~ACCESS_MASK(0));
}

}
