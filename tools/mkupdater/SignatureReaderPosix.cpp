// The PKCS#7 half of SignatureReader.h, by libcrypto.
#include "tools/mkupdater/SignatureReader.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Owners of libcrypto's objects, freed by the function that goes with each.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;
using OwnedPkcs7 = Owned<PKCS7, PKCS7_free>;
using OwnedBio = Owned<BIO, BIO_free_all>;
using OwnedSig = Owned<X509_SIG, X509_SIG_free>;
using OwnedSignerInfo = Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>;
using OwnedTstInfo = Owned<TS_TST_INFO, TS_TST_INFO_free>;
using OwnedStore = Owned<X509_STORE, X509_STORE_free>;
using OwnedObject = Owned<ASN1_OBJECT, ASN1_OBJECT_free>;

// PKCS7_get0_signers returns a new stack of certificates that still belong to the PKCS7. So the
// stack alone is freed; freeing its elements too would release them a second time when the PKCS7
// goes.
void FreeCertificates(STACK_OF(X509) * certificates) {
    sk_X509_free(certificates);
}
using OwnedCertificates = Owned<STACK_OF(X509), FreeCertificates>;

// The OID of an RFC 3161 timestamp among a signer's unauthenticated
// attributes (SPC_RFC3161_OBJID).
constexpr char Rfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1";

// Takes the oldest error in the thread's queue, usually the nearest to the cause, and drops the
// rest, so that a later message does not report a leftover of this failure.
std::string LastError() {
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0) return "no reason given";
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

std::string Name(const X509_NAME* name) {
    const OwnedBio out(BIO_new(BIO_s_mem()));
    // RFC 2253's order with ", " between the parts, as Windows writes a name.
    constexpr unsigned long flags =
        (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
    if (!out || X509_NAME_print_ex(out.get(), name, 0, flags) < 0)
        return "(unreadable)";
    char* text = nullptr;
    const long length = BIO_get_mem_data(out.get(), &text);
    // The text belongs to the BIO and has no terminating zero, so it is copied by length before
    // `out` is freed.
    return std::string(text, static_cast<size_t>(length));
}

std::string Time(const ASN1_TIME* time) {
    std::tm tm{};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return "(unreadable)";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// A null start means the current time. Days and seconds carry the same sign: a certificate that
// expired 25 hours ago gives -1 and -3600, so -90000. The product is taken in 64 bits because 32
// would overflow beyond 24855 days, about 68 years. An unreadable time gives 0, which
// SignatureFacts counts as expiring soon but not as expired.
int64_t SecondsFromNow(const ASN1_TIME* time) {
    int days = 0, seconds = 0;
    if (!time || ASN1_TIME_diff(&days, &seconds, nullptr, time) != 1) return 0;
    return int64_t{days} * 86400 + seconds;
}

// The DER of an attribute's first value, a SEQUENCE, and its length.
bool SequenceOf(X509_ATTRIBUTE* attribute, const uint8_t*& der, long& length) {
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
    if (!value || value->type != V_ASN1_SEQUENCE) return false;
    // Nothing is copied: `der` points into the attribute and lasts as long as it does. For a
    // SEQUENCE, libcrypto keeps the whole encoding, header included, so the d2i functions can take
    // it as it is.
    der = value->value.sequence->data;
    length = value->value.sequence->length;
    return true;
}

// The timestamp among the signer's unauthenticated attributes: an RFC 3161
// token (TSTInfo's genTime) or an Authenticode countersignature (its
// signingTime). A token must be signed by its server, over the digest of
// the signer's signature; `problem` says why not.
struct Timestamp {
    std::string Time;
    std::string Problem; // empty: it checks out, or was not checked
};

// Hashes the signer's signature with the algorithm the token names and compares the result with
// the token's imprint. This ties the token to this signature: a genuine token taken from another
// file fails here. An algorithm libcrypto does not know counts as not covering.
bool TokenCovers(TS_TST_INFO* info, PKCS7_SIGNER_INFO* signer) {
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
    const EVP_MD* md = EVP_get_digestbyobj(oid);
    const ASN1_OCTET_STRING* signature = signer->enc_digest;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!md || !signature ||
        EVP_Digest(signature->data, static_cast<size_t>(signature->length), digest, &length, md,
                   nullptr) != 1)
        return false;
    const ASN1_OCTET_STRING* wanted = TS_MSG_IMPRINT_get_msg(imprint);
    // The lengths must agree before memcmp, which reads `length` bytes from both sides.
    return wanted && static_cast<unsigned>(wanted->length) == length &&
           std::memcmp(wanted->data, digest, length) == 0;
}

// The first attribute of either kind decides, and later ones are not looked at. A signer without
// unauthenticated attributes has a null stack, whose count is -1, so the loop is skipped and the
// result is nullopt. A timestamp that is there but unreadable is still returned, with a Problem,
// so that ReadPkcs7 does not take it for a missing one.
std::optional<Timestamp> TimestampOf(PKCS7_SIGNER_INFO* signer) {
    const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS7_get_attributes(signer);
    const OwnedObject rfc3161(OBJ_txt2obj(Rfc3161Timestamp, 1));
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        const ASN1_OBJECT* kind = X509_ATTRIBUTE_get0_object(attribute);
        const uint8_t* der = nullptr;
        long length = 0;
        if (!SequenceOf(attribute, der, length)) continue;
        if (rfc3161 && OBJ_cmp(kind, rfc3161.get()) == 0) {
            const OwnedPkcs7 token(d2i_PKCS7(nullptr, &der, length));
            const OwnedTstInfo info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
            if (!info) return Timestamp{"(unreadable)", "its timestamp is not an RFC 3161 token"};
            Timestamp stamp{Time(TS_TST_INFO_get_time(info.get())), {}};
            const OwnedStore store(X509_STORE_new());
            if (!store) throw std::bad_alloc();
            // The token carries its own content, so none is passed. NOVERIFY leaves out the
            // certificate chain, which is why an empty store is enough; the signature itself is
            // still checked.
            if (PKCS7_verify(token.get(), nullptr, store.get(), nullptr, nullptr,
                             PKCS7_NOVERIFY) != 1)
                stamp.Problem = "its timestamp does not check out (" + LastError() + ")";
            else if (!TokenCovers(info.get(), signer))
                stamp.Problem = "its timestamp is not one of this signature";
            return stamp;
        }
        // A countersignature is a bare SignerInfo, not a PKCS#7 message, hence the other decoder.
        // Its time is looked up among the signed attributes.
        if (OBJ_obj2nid(kind) == NID_pkcs9_countersignature) {
            const OwnedSignerInfo counter(d2i_PKCS7_SIGNER_INFO(nullptr, &der, length));
            const ASN1_TYPE* when =
                counter ? PKCS7_get_signed_attribute(counter.get(), NID_pkcs9_signingTime) : nullptr;
            if (!when || (when->type != V_ASN1_UTCTIME && when->type != V_ASN1_GENERALIZEDTIME))
                return Timestamp{"(unreadable)", "its countersignature has no signing time"};
            // Both time types share one string structure in libcrypto, so the `utctime` member
            // serves for a GeneralizedTime too.
            return Timestamp{Time(when->value.utctime), {}};
        }
    }
    return std::nullopt;
}

// The SpcIndirectDataContent the signature covers: its DER inside the
// outer SEQUENCE's header (what the signer hashed), and the DigestInfo in
// it, after the SpcAttributeTypeAndOptionalValue.
struct IndirectData {
    // Points into the PKCS7 given to IndirectDataOf, which must outlive this; Digest is a decoded
    // copy with its own memory.
    const uint8_t* Signed = nullptr;
    long SignedLength = 0;
    OwnedSig Digest;
};

// Needs a PKCS7 already known to be SignedData, since it reads the `d.sign` member of a union;
// ReadPkcs7 checks the type first.
IndirectData IndirectDataOf(PKCS7* p7) {
    PKCS7* contents = p7->d.sign->contents;
    // The type is tested before `d.other` is read: for plain data the same union member holds an
    // octet string, not an ASN1_TYPE.
    if (!contents || OBJ_obj2nid(contents->type) == NID_pkcs7_data || !contents->d.other ||
        contents->d.other->type != V_ASN1_SEQUENCE)
        throw ESignatureUnreadable("its signature does not hold Authenticode's indirect data");
    const ASN1_STRING* sequence = contents->d.other->value.sequence;
    const uint8_t* at = sequence->data;
    long length = 0;
    int tag = 0, kind = 0;
    // ASN1_get_object moves `at` past the header and sets `length` to that of the content; bit
    // 0x80 of its result marks an error. After a header of 30 40, `at` has moved 2 bytes and
    // `length` is 64.
    if (ASN1_get_object(&at, &length, &tag, &kind, sequence->length) & 0x80)
        throw ESignatureUnreadable("its indirect data is not DER");
    IndirectData data;
    data.Signed = at;
    data.SignedLength = length;
    const uint8_t* element = at;
    long elementLength = 0;
    if (ASN1_get_object(&element, &elementLength, &tag, &kind, length) & 0x80)
        throw ESignatureUnreadable("its indirect data is not DER");
    // `element` stands after the first element's header, so adding its length reaches the second
    // element. With a first element of 30 17, that is 2 + 23 = 25 bytes into the content.
    element += elementLength;
    const uint8_t* end = at + length;
    if (element > end) throw ESignatureUnreadable("its indirect data is not DER");
    // DigestInfo has the layout of X509_SIG, an algorithm followed by an octet string, so that
    // decoder reads it.
    data.Digest.reset(d2i_X509_SIG(nullptr, &element, end - element));
    if (!data.Digest) throw ESignatureUnreadable("its indirect data holds no digest");
    return data;
}

} // namespace

SignatureFacts ReadPkcs7(const uint8_t* der, size_t size, SignedDigest& covered) {
    const uint8_t* at = der;
    // Declared before everything that borrows from it: the signers, their infos and the indirect
    // data point into it, and locals are destroyed in reverse order.
    const OwnedPkcs7 p7(d2i_PKCS7(nullptr, &at, static_cast<long>(size)));
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        throw ESignatureUnreadable("its certificate table holds no PKCS#7 SignedData (" +
                                   LastError() + ")");
    // Without extra certificates, the signers are looked up among those the message carries. They
    // come in the order of the signer infos, so element 0 of both lists is the same signer.
    const OwnedCertificates signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
    if (!signers || sk_X509_num(signers.get()) < 1 || sk_PKCS7_SIGNER_INFO_num(infos) < 1)
        throw ESignatureUnreadable("its signature does not carry the signer's certificate (" +
                                   LastError() + ")");
    X509* signer = sk_X509_value(signers.get(), 0);

    SignatureFacts facts;
    facts.Subject = Name(X509_get_subject_name(signer));
    facts.Issuer = Name(X509_get_issuer_name(signer));
    facts.NotBefore = Time(X509_get0_notBefore(signer));
    facts.NotAfter = Time(X509_get0_notAfter(signer));
    facts.SecondsLeft = SecondsFromNow(X509_get0_notAfter(signer));
    // With 0 the certificate's signature is not verified; names and key identifiers decide. An
    // error (-1) counts as not self-signed.
    facts.SelfSigned = X509_self_signed(signer, 0) == 1;
    const std::optional<Timestamp> stamp = TimestampOf(sk_PKCS7_SIGNER_INFO_value(infos, 0));
    if (stamp) {
        facts.Timestamped = true;
        facts.TimestampTime = stamp->Time;
    }

    const IndirectData indirect = IndirectDataOf(p7.get());
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(indirect.Digest.get(), &algorithm, &digest);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    const int nid = OBJ_obj2nid(oid);
    covered.Algorithm = nid != NID_undef ? OBJ_nid2sn(nid) : "an unknown algorithm";
    // ReadSignature compares with this spelling, while libcrypto's short name is "SHA256". Other
    // algorithms keep the short name, such as "SHA1", for the message shown.
    if (nid == NID_sha256) covered.Algorithm = "sha256";
    covered.Digest.assign(digest->data, digest->data + digest->length);

    // The signer's signature over what it signed; whether its certificate
    // leads to a root this machine trusts is Windows' question, not this.
    const OwnedStore store(X509_STORE_new());
    // The content is passed without its outer SEQUENCE header because the signer's digest leaves
    // that out; with the header included, a valid signature would fail. The BIO reads the bytes in
    // place.
    const OwnedBio content(BIO_new_mem_buf(indirect.Signed, static_cast<int>(indirect.SignedLength)));
    if (!store || !content) throw std::bad_alloc();
    facts.SignatureVerifies =
        PKCS7_verify(p7.get(), nullptr, store.get(), content.get(), nullptr,
                     PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    if (!facts.SignatureVerifies)
        facts.Problem = "the signer's signature does not check out (" + LastError() + ")";
    else if (stamp && !stamp->Problem.empty()) {
        // A bad timestamp makes Verifies() false even though the signer's own signature holds. A
        // failure of the signer's signature comes first, and the timestamp's problem is then not
        // reported.
        facts.SignatureVerifies = false;
        facts.Problem = stamp->Problem;
    }
    return facts;
}
