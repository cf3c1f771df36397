#!/bin/bash
# Index files written by our engine, read by an independent reader (Perl's XBase::Index):
# every tag lists the same entries in the same order, and seeks land on the same entries.
# Usage: cdx_xbase_index.sh BIN_DIR SOURCE_DIR
source "$(dirname "$0")/common.bash"
export_index_files XB_CDX_PEER_OUT 'CdxPeerExport.*'
perl "$peers/cdx_xbase_index.pl" "$work"
