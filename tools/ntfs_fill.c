/*
 * ntfs-fill: put folders and files into a freshly made NTFS volume, the way Windows NT
 * leaves them, for test disks. build_test_disk.py writes the manifest and the data blob.
 *
 *   ntfs-fill PARTITION.img MANIFEST BLOB
 *
 * MANIFEST is text, one record a line, fields separated by tabs:
 *   zelvorin-ntfs-manifest 1                                  (first line)
 *   R <times>                                                 root folder times
 *   D <attrs> <times> <names> <dos> <path>                    a folder
 *   F <attrs> <times> <names> <dos> <offset> <length> <path>  a file, data at BLOB offset
 * <attrs> is hex (read-only 1, hidden 2, system 4, archive 20); <times> are four decimal
 * NTFS times (100 ns since 1601): created, modified, accessed, record changed.
 * <names> says which FILE_NAME attributes the item gets:
 *   posix  the long name alone, POSIX name space (what libntfs-3g creates)
 *   win32  the long name alone, WIN32 name space (NT with short names turned off)
 *   both   one name valid in both name spaces (NT's form for an 8.3 name)
 *   pair   a WIN32 long name plus the DOS name <dos> (NT's form for a long name)
 *   S <pieces> <path>                                         scatter an existing file
 * <dos> is "-" unless <names> is pair. <path> is relative to the root, "/"-separated,
 * and its parent folder comes earlier in the manifest.
 *
 * A scattered file's data is written again in <pieces> pieces, each followed by a spacer file
 * in the root (at least 2 KB, so that it takes clusters); the spacers are deleted afterwards, so the file's data lies in
 * <pieces> runs with free clusters between them.
 *
 * Times and attributes are applied in a second pass, after every item exists, because
 * creating an item or naming it touches its folder's times. Every time written is one the
 * manifest gives, and the library's clock reads the root folder's time (clock_gettime
 * below), so the same manifest always gives the same volume, byte for byte.
 */
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/index.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/layout.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>

enum { MAX_LINE = 8192, MAX_RECORDS = 200000, CHUNK = 1 << 20 };

/* The DOS attribute bits a description may set; directory and index bits stay as made. */
#define SETTABLE_ATTRS 0x27u

typedef struct {
    char kind;              /* 'R', 'D' or 'F' */
    uint32_t attrs;
    uint64_t times[4];      /* created, modified, accessed, record changed */
    char names[8];
    char dos[16];
    uint64_t offset, length;
    char *path;             /* relative, no leading "/"; empty for the root */
} Record;

static int SetTimesAndAttributes(ntfs_inode *ni, const Record *r, int setAttributes);

/* libntfs-3g stamps new records and index entries with the clock, and stale copies of those
 * stamps stay in the unused tails of records it rewrites. This program's clock_gettime takes
 * the place of the C library's and answers with the root folder's time from the manifest,
 * so that no byte of the volume depends on when the disk was built. */
static struct timespec g_clock;

int clock_gettime(clockid_t clock, struct timespec *now)
{
    (void)clock;
    *now = g_clock;
    return 0;
}

static void SetClock(uint64_t ntfsTime)
{
    const uint64_t ticksPerSecond = 10000000, secondsTo1970 = 11644473600ull;
    uint64_t seconds = ntfsTime / ticksPerSecond;
    g_clock.tv_sec = seconds > secondsTo1970 ? (time_t)(seconds - secondsTo1970) : 0;
    g_clock.tv_nsec = (long)(ntfsTime % ticksPerSecond) * 100;
}

static int Fail(const char *what, const char *path)
{
    fprintf(stderr, "ntfs-fill: %s: %s (%s)\n", what, path, strerror(errno ? errno : EIO));
    return -1;
}

/* Splits one manifest line into its record; returns 0 on success. */
static int ParseRecord(char *line, Record *r)
{
    char *field[12];
    int n = 0;
    char *save = NULL;
    for (char *tok = strtok_r(line, "\t", &save); tok && n < 12; tok = strtok_r(NULL, "\t", &save))
        field[n++] = tok;
    memset(r, 0, sizeof *r);
    if (n == 3 && !strcmp(field[0], "S")) {
        r->kind = 'S';
        r->length = strtoull(field[1], NULL, 10);
        r->path = strdup(field[2]);
        return r->path && r->path[0] && r->length > 1 ? 0 : -1;
    }
    if (n < 5 || strlen(field[0]) != 1)
        return -1;
    r->kind = field[0][0];
    int t = r->kind == 'R' ? 1 : 2;
    if (r->kind != 'R')
        r->attrs = (uint32_t)strtoul(field[1], NULL, 16);
    for (int i = 0; i < 4; i++)
        r->times[i] = strtoull(field[t + i], NULL, 10);
    if (r->kind == 'R') {
        r->path = strdup("");
        return n == 5 && r->path ? 0 : -1;
    }
    int want = r->kind == 'D' ? 9 : r->kind == 'F' ? 11 : -1;
    if (n != want || strlen(field[6]) >= sizeof r->names || strlen(field[7]) >= sizeof r->dos)
        return -1;
    strcpy(r->names, field[6]);
    strcpy(r->dos, field[7]);
    if (r->kind == 'F') {
        r->offset = strtoull(field[8], NULL, 10);
        r->length = strtoull(field[9], NULL, 10);
    }
    r->path = strdup(field[want - 1]);
    return r->path && r->path[0] && r->path[0] != '/' ? 0 : -1;
}

/* Opens the folder that holds PATH and converts PATH's last component to UTF-16. */
static ntfs_inode *OpenParent(ntfs_volume *vol, const char *path, ntfschar **uname, int *ulen)
{
    char parent[MAX_LINE + 2] = "/";
    const char *slash = strrchr(path, '/');
    const char *leaf = slash ? slash + 1 : path;
    if (slash)
        snprintf(parent + 1, sizeof parent - 1, "%.*s", (int)(slash - path), path);
    *uname = NULL;
    *ulen = ntfs_mbstoucs(leaf, uname);
    if (*ulen <= 0 || *ulen > 255) {
        free(*uname);
        *uname = NULL;
        errno = EINVAL;
        return NULL;
    }
    ntfs_inode *dir = ntfs_pathname_to_inode(vol, NULL, parent);
    if (!dir) {
        free(*uname);
        *uname = NULL;
    }
    return dir;
}

/* Changes the name space of NI's name NAME in folder DIR, in the MFT record and in the
 * folder's index entry alike. */
static int SetNameSpace(ntfs_inode *ni, ntfs_inode *dir, const ntfschar *name, int len,
                        FILE_NAME_TYPE_FLAGS space)
{
    int result = -1;
    ntfs_attr_search_ctx *ctx = ntfs_attr_get_search_ctx(ni, NULL);
    if (!ctx)
        return -1;
    FILE_NAME_ATTR *fn = NULL;
    while (!ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, NULL, 0, ctx)) {
        FILE_NAME_ATTR *cand = (FILE_NAME_ATTR *)((u8 *)ctx->attr + le16_to_cpu(ctx->attr->value_offset));
        if (MREF_LE(cand->parent_directory) == dir->mft_no && cand->file_name_length == len &&
            !memcmp(cand->file_name, name, (size_t)len * sizeof(ntfschar))) {
            fn = cand;
            break;
        }
    }
    if (fn) {
        ntfs_index_context *icx = ntfs_index_ctx_get(dir, NTFS_INDEX_I30, 4);
        if (icx) {
            if (!ntfs_index_lookup(fn, sizeof(FILE_NAME_ATTR), icx) && icx->data) {
                ((FILE_NAME_ATTR *)icx->data)->file_name_type = space;
                fn->file_name_type = space;
                ntfs_inode_mark_dirty(ni);
                ntfs_index_entry_mark_dirty(icx);
                result = 0;
            }
            ntfs_index_ctx_put(icx);
        }
    } else {
        errno = ENOENT;
    }
    ntfs_attr_put_search_ctx(ctx);
    return result;
}

static int WriteData(ntfs_inode *ni, FILE *blob, const Record *r, char *buffer)
{
    if (r->length == 0)
        return 0;
    ntfs_attr *na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    if (!na)
        return -1;
    int result = 0;
    if (fseeko(blob, (off_t)r->offset, SEEK_SET) != 0)
        result = -1;
    for (uint64_t done = 0; result == 0 && done < r->length;) {
        size_t want = r->length - done < CHUNK ? (size_t)(r->length - done) : CHUNK;
        if (fread(buffer, 1, want, blob) != want) {
            errno = EIO;
            result = -1;
        } else if (ntfs_attr_pwrite(na, (s64)done, (s64)want, buffer) != (s64)want) {
            result = -1;
        }
        done += want;
    }
    ntfs_attr_close(na);
    return result;
}

/* Gives a new item its NT name form. For a pair, the DOS name is linked and then both
 * names are moved to their name spaces. The record's times are put in first, as a new
 * FILE_NAME takes the inode's times. */
static int AddNames(ntfs_inode *ni, ntfs_inode *dir, const Record *r, const ntfschar *uname, int ulen)
{
    if (!strcmp(r->names, "win32"))
        return SetNameSpace(ni, dir, uname, ulen, FILE_NAME_WIN32);
    if (!strcmp(r->names, "both"))
        return SetNameSpace(ni, dir, uname, ulen, FILE_NAME_WIN32_AND_DOS);
    if (strcmp(r->names, "pair") != 0) {
        errno = EINVAL;
        return -1;
    }
    ntfschar *ushort = NULL;
    int slen = ntfs_mbstoucs(r->dos, &ushort);
    int result = -1;
    if (slen > 0 && slen <= 12 && SetTimesAndAttributes(ni, r, 1) == 0 &&
        ntfs_link(ni, dir, ushort, (u8)slen) == 0 &&
        SetNameSpace(ni, dir, uname, ulen, FILE_NAME_WIN32) == 0 &&
        SetNameSpace(ni, dir, ushort, slen, FILE_NAME_DOS) == 0)
        result = 0;
    free(ushort);
    return result;
}

/* Creates one folder or file with its data and its names. */
static int CreateItem(ntfs_volume *vol, FILE *blob, const Record *r, char *buffer)
{
    ntfschar *uname = NULL;
    int ulen = 0;
    ntfs_inode *dir = OpenParent(vol, r->path, &uname, &ulen);
    if (!dir)
        return Fail("cannot open the parent folder of", r->path);
    int result = 0;
    ntfs_inode *ni = ntfs_create(dir, const_cpu_to_le32(0), uname, (u8)ulen,
                                 r->kind == 'D' ? S_IFDIR : S_IFREG);
    if (!ni) {
        result = Fail("cannot create", r->path);
    } else if (r->kind == 'F' && WriteData(ni, blob, r, buffer) != 0) {
        result = Fail("cannot write the data of", r->path);
    }
    if (ni && result == 0 && strcmp(r->names, "posix") != 0 && AddNames(ni, dir, r, uname, ulen) != 0)
        result = Fail("cannot set the names of", r->path);
    if (ni && ntfs_inode_close_in_dir(ni, dir) != 0 && result == 0)
        result = Fail("cannot close", r->path);
    if (ntfs_inode_close(dir) != 0 && result == 0)
        result = Fail("cannot close the parent folder of", r->path);
    free(uname);
    return result;
}

/* Writes the record's times and DOS attributes into $STANDARD_INFORMATION and every
 * FILE_NAME, and marks them set so closing the inode copies them to the folder index
 * instead of taking the clock. */
static int SetTimesAndAttributes(ntfs_inode *ni, const Record *r, int setAttributes)
{
    ntfs_attr_search_ctx *ctx = ntfs_attr_get_search_ctx(ni, NULL);
    if (!ctx)
        return -1;
    sle64 t[4];
    for (int i = 0; i < 4; i++)
        t[i] = cpu_to_sle64((s64)r->times[i]);
    le32 keep = cpu_to_le32(~SETTABLE_ATTRS);
    le32 attrs = cpu_to_le32(r->attrs & SETTABLE_ATTRS);
    int result = -1;
    if (!ntfs_attr_lookup(AT_STANDARD_INFORMATION, AT_UNNAMED, 0, CASE_SENSITIVE, 0, NULL, 0, ctx)) {
        STANDARD_INFORMATION *si =
            (STANDARD_INFORMATION *)((u8 *)ctx->attr + le16_to_cpu(ctx->attr->value_offset));
        si->creation_time = ni->creation_time = t[0];
        si->last_data_change_time = ni->last_data_change_time = t[1];
        si->last_access_time = ni->last_access_time = t[2];
        si->last_mft_change_time = ni->last_mft_change_time = t[3];
        if (setAttributes) {
            ni->flags = (ni->flags & keep) | attrs;
            si->file_attributes = (si->file_attributes & keep) | attrs;
        }
        result = 0;
    }
    ntfs_attr_reinit_search_ctx(ctx);
    while (result == 0 && !ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, NULL, 0, ctx)) {
        FILE_NAME_ATTR *fn = (FILE_NAME_ATTR *)((u8 *)ctx->attr + le16_to_cpu(ctx->attr->value_offset));
        fn->creation_time = t[0];
        fn->last_data_change_time = t[1];
        fn->last_access_time = t[2];
        fn->last_mft_change_time = t[3];
        if (setAttributes)
            fn->file_attributes = (fn->file_attributes & keep) | attrs;
    }
    ntfs_attr_put_search_ctx(ctx);
    if (result == 0) {
        set_nino_flag(ni, TimesSet);
        NInoFileNameSetDirty(ni);
        ntfs_inode_mark_dirty(ni);
    }
    return result;
}

/* The name of spacer k in the root. */
static void SpacerName(char *name, size_t size, uint64_t k)
{
    snprintf(name, size, "zelvorin-spacer-%" PRIu64, k);
}

/* Writes file R->path again in R->length pieces, a new one-cluster spacer file after each. */
static int ScatterItem(ntfs_volume *vol, const Record *r)
{
    char path[MAX_LINE + 2];
    snprintf(path, sizeof path, "/%s", r->path);
    ntfs_inode *ni = ntfs_pathname_to_inode(vol, NULL, path);
    if (!ni)
        return Fail("cannot open", path);
    ntfs_attr *na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    int result = na ? 0 : Fail("cannot open the data of", path);
    s64 size = na ? na->data_size : 0;
    char *data = result == 0 ? malloc(size ? (size_t)size : 1) : NULL;
    /* A spacer too large to stay resident in its MFT record, in whole clusters. */
    s64 spacerBytes = (2048 + vol->cluster_size - 1) / vol->cluster_size * vol->cluster_size;
    char *cluster = result == 0 ? calloc(1, (size_t)spacerBytes) : NULL;
    if (result == 0 && (!data || !cluster))
        result = Fail("out of memory scattering", path);
    if (result == 0 && (ntfs_attr_pread(na, 0, size, data) != size || ntfs_attr_truncate(na, 0) != 0))
        result = Fail("cannot read back", path);
    ntfs_inode *root = result == 0 ? ntfs_inode_open(vol, FILE_root) : NULL;
    if (result == 0 && !root)
        result = Fail("cannot open the root folder for", path);
    s64 piece = (size + (s64)r->length - 1) / (s64)r->length;
    piece = (piece + vol->cluster_size - 1) / vol->cluster_size * vol->cluster_size;
    for (uint64_t k = 0; result == 0 && k < r->length && (s64)k * piece < size; k++) {
        s64 at = (s64)k * piece;
        s64 len = size - at < piece ? size - at : piece;
        /* The attribute is closed after each piece, which gives back the clusters the library
         * takes ahead of an appending write, and the spacer is put right after the piece. */
        if (ntfs_attr_pwrite(na, at, len, data + at) != len) {
            result = Fail("cannot write a piece of", path);
            break;
        }
        ntfs_attr_close(na);
        na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
        if (!na || ntfs_attr_map_whole_runlist(na) != 0) {
            result = Fail("cannot reopen the data of", path);
            break;
        }
        LCN last = ntfs_attr_vcn_to_lcn(na, (at + len - 1) >> vol->cluster_size_bits);
        if (last >= 0)
            vol->data1_zone_pos = last + 1;
        char name[64];
        SpacerName(name, sizeof name, k);
        ntfschar *uname = NULL;
        int ulen = ntfs_mbstoucs(name, &uname);
        ntfs_inode *spacer = ulen > 0 ? ntfs_create(root, const_cpu_to_le32(0), uname, (u8)ulen, S_IFREG) : NULL;
        ntfs_attr *sa = spacer ? ntfs_attr_open(spacer, AT_DATA, AT_UNNAMED, 0) : NULL;
        if (!sa || ntfs_attr_pwrite(sa, 0, spacerBytes, cluster) != spacerBytes)
            result = Fail("cannot write a spacer for", path);
        if (sa)
            ntfs_attr_close(sa);
        if (spacer)
            ntfs_inode_close_in_dir(spacer, root);
        free(uname);
    }
    if (root)
        ntfs_inode_close(root);
    root = NULL;
    if (na)
        ntfs_attr_close(na);
    na = NULL;
    if (ntfs_inode_close(ni) != 0 && result == 0)
        result = Fail("cannot close", path);
    ni = NULL;
    /* The spacers go one by one, each with the root folder opened afresh. */
    for (uint64_t k = 0; result == 0 && k < r->length && (s64)k * piece < size; k++) {
        char name[64];
        SpacerName(name, sizeof name, k);
        ntfschar *uname = NULL;
        int ulen = ntfs_mbstoucs(name, &uname);
        char spacerPath[80];
        snprintf(spacerPath, sizeof spacerPath, "/%s", name);
        ntfs_inode *dir = ntfs_inode_open(vol, FILE_root);
        u64 mref = dir && ulen > 0 ? ntfs_inode_lookup_by_name(dir, uname, ulen) : (u64)-1;
        ntfs_inode *spacer = mref != (u64)-1 ? ntfs_inode_open(vol, MREF(mref)) : NULL;
        if (!spacer || ntfs_delete(vol, spacerPath, spacer, dir, uname, (u8)ulen) != 0)
            result = Fail("cannot delete a spacer for", path);
        if (dir && ntfs_inode_close(dir) != 0 && result == 0)
            result = Fail("cannot close the root folder for", path);
        free(uname);
    }
    free(data);
    free(cluster);
    return result;
}

static int FinishItem(ntfs_volume *vol, const Record *r)
{
    if (r->kind == 'S')
        return 0;
    char path[MAX_LINE + 2];
    snprintf(path, sizeof path, "/%s", r->path);
    ntfs_inode *ni = ntfs_pathname_to_inode(vol, NULL, path);
    if (!ni)
        return Fail("cannot open", path);
    int result = SetTimesAndAttributes(ni, r, r->kind != 'R');
    if (result != 0)
        Fail("cannot set the times of", path);
    if (ntfs_inode_close(ni) != 0 && result == 0)
        result = Fail("cannot close", path);
    return result;
}

static int ReadManifest(const char *file, Record **records, size_t *count)
{
    FILE *f = fopen(file, "r");
    if (!f)
        return Fail("cannot open the manifest", file);
    char line[MAX_LINE];
    size_t n = 0, cap = 0;
    int result = 0, lineNo = 0;
    *records = NULL;
    while (result == 0 && fgets(line, sizeof line, f)) {
        lineNo++;
        size_t len = strlen(line);
        if (len && line[len - 1] == '\n')
            line[--len] = 0;
        else if (!feof(f)) {
            fprintf(stderr, "ntfs-fill: manifest line %d is too long\n", lineNo);
            result = -1;
            break;
        }
        if (lineNo == 1) {
            if (strcmp(line, "zelvorin-ntfs-manifest 1") != 0) {
                fprintf(stderr, "ntfs-fill: %s is not a manifest\n", file);
                result = -1;
            }
            continue;
        }
        if (len == 0)
            continue;
        if (n == MAX_RECORDS) {
            fprintf(stderr, "ntfs-fill: more than %d manifest records\n", MAX_RECORDS);
            result = -1;
            break;
        }
        if (n == cap) {
            cap = cap ? cap * 2 : 64;
            Record *grown = realloc(*records, cap * sizeof **records);
            if (!grown) {
                result = Fail("out of memory reading", file);
                break;
            }
            *records = grown;
        }
        if (ParseRecord(line, &(*records)[n]) != 0) {
            free((*records)[n].path);
            fprintf(stderr, "ntfs-fill: bad manifest line %d\n", lineNo);
            result = -1;
            break;
        }
        n++;
    }
    fclose(f);
    *count = n;
    return result;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: ntfs-fill PARTITION.img MANIFEST BLOB\n");
        return 2;
    }
    ntfs_log_set_handler(ntfs_log_handler_stderr);
    Record *records = NULL;
    size_t count = 0;
    int result = ReadManifest(argv[2], &records, &count);
    FILE *blob = result == 0 ? fopen(argv[3], "rb") : NULL;
    if (result == 0 && !blob)
        result = Fail("cannot open the data file", argv[3]);
    char *buffer = result == 0 ? malloc(CHUNK) : NULL;
    if (result == 0 && !buffer)
        result = Fail("out of memory for", argv[3]);
    for (size_t i = 0; i < count; i++)
        if (records[i].kind == 'R')
            SetClock(records[i].times[1]);
    ntfs_volume *vol = result == 0 ? ntfs_mount(argv[1], NTFS_MNT_EXCLUSIVE) : NULL;
    if (result == 0 && !vol)
        result = Fail("cannot mount", argv[1]);

    for (size_t i = 0; result == 0 && i < count; i++)
        if (records[i].kind != 'R' && records[i].kind != 'S')
            result = CreateItem(vol, blob, &records[i], buffer);
    for (size_t i = 0; result == 0 && i < count; i++)
        if (records[i].kind == 'S')
            result = ScatterItem(vol, &records[i]);
    for (size_t i = 0; result == 0 && i < count; i++)
        result = FinishItem(vol, &records[i]);

    if (vol && ntfs_umount(vol, FALSE) != 0 && result == 0)
        result = Fail("cannot unmount", argv[1]);
    if (blob)
        fclose(blob);
    free(buffer);
    for (size_t i = 0; i < count; i++)
        free(records[i].path);
    free(records);
    return result == 0 ? 0 : 1;
}
