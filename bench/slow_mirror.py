#!/usr/bin/python3
"""A read-only FUSE mirror of a folder that answers like a cloud-synchronised one: every folder
listing and every name lookup waits 2 ms (or --delay-ms) before it is answered, and requests are
served concurrently, as a network file system would.

Usage (as root; needs Debian's python3-pyfuse3 and fuse3):
  bench/slow_mirror.py SOURCE MOUNTPOINT [--delay-ms 2]
Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT) or interrupted.
Only what a name search needs is served: lookup, getattr, readdir, readlink, open/read.
"""
import argparse
import errno
import os
import stat

import pyfuse3
import trio


class SlowMirror(pyfuse3.Operations):
    def __init__(self, source, delay):
        super().__init__()
        self.delay = delay
        self.paths = {pyfuse3.ROOT_INODE: source}
        self.inodes = {source: pyfuse3.ROOT_INODE}
        self.next_inode = pyfuse3.ROOT_INODE + 1
        self.listings = {}
        self.next_handle = 1

    def inode_of(self, path):
        inode = self.inodes.get(path)
        if inode is None:
            inode = self.next_inode
            self.next_inode += 1
            self.inodes[path] = inode
            self.paths[inode] = path
        return inode

    def attributes(self, path, inode=None):
        try:
            st = os.lstat(path)
        except OSError as e:
            raise pyfuse3.FUSEError(e.errno)
        entry = pyfuse3.EntryAttributes()
        entry.st_ino = inode if inode is not None else self.inode_of(path)
        entry.st_mode = st.st_mode
        entry.st_nlink = st.st_nlink
        entry.st_uid = st.st_uid
        entry.st_gid = st.st_gid
        entry.st_size = st.st_size
        entry.st_blocks = st.st_blocks
        entry.st_blksize = st.st_blksize
        entry.st_atime_ns = st.st_atime_ns
        entry.st_mtime_ns = st.st_mtime_ns
        entry.st_ctime_ns = st.st_ctime_ns
        # Long enough for one benchmark run; every run mounts afresh.
        entry.entry_timeout = 300
        entry.attr_timeout = 300
        return entry

    async def lookup(self, parent_inode, name, ctx=None):
        await trio.sleep(self.delay)
        parent = self.paths[parent_inode]
        name = os.fsdecode(name)
        if name == ".":
            return self.attributes(parent, parent_inode)
        if name == "..":
            return self.attributes(os.path.dirname(parent))
        return self.attributes(os.path.join(parent, name))

    async def getattr(self, inode, ctx=None):
        return self.attributes(self.paths[inode], inode)

    async def readlink(self, inode, ctx):
        return os.fsencode(os.readlink(self.paths[inode]))

    async def opendir(self, inode, ctx):
        path = self.paths[inode]
        if not os.access(path, os.R_OK):
            raise pyfuse3.FUSEError(errno.EACCES)
        handle = self.next_handle
        self.next_handle += 1
        self.listings[handle] = [path, None]
        return handle

    async def readdir(self, handle, start_id, token):
        listing = self.listings[handle]
        if listing[1] is None:
            await trio.sleep(self.delay)
            try:
                listing[1] = list(os.scandir(listing[0]))
            except OSError as e:
                raise pyfuse3.FUSEError(e.errno)
        entries = listing[1]
        for index in range(start_id, len(entries)):
            entry = entries[index]
            attrs = self.attributes(entry.path)
            if not pyfuse3.readdir_reply(token, os.fsencode(entry.name), attrs, index + 1):
                break

    async def releasedir(self, handle):
        self.listings.pop(handle, None)

    async def open(self, inode, flags, ctx):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise pyfuse3.FUSEError(errno.EROFS)
        return pyfuse3.FileInfo(fh=os.open(self.paths[inode], os.O_RDONLY))

    async def read(self, fh, offset, size):
        return os.pread(fh, size, offset)

    async def release(self, fh):
        os.close(fh)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("mountpoint")
    parser.add_argument("--delay-ms", type=float, default=2.0)
    args = parser.parse_args()
    operations = SlowMirror(os.path.abspath(args.source), args.delay_ms / 1000.0)
    options = set(pyfuse3.default_options)
    options.add("fsname=slow_mirror")
    options.add("ro")
    options.add("allow_other")
    pyfuse3.init(operations, args.mountpoint, options)
    try:
        trio.run(pyfuse3.main)
    finally:
        pyfuse3.close(unmount=True)


if __name__ == "__main__":
    main()
