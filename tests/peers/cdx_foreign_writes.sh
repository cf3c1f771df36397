#!/bin/bash
# Index files another program wrote, changed by our engine in place (integer values, appends,
# a deletion), read by an independent reader (Perl's XBase::Index): every tag lists its
# entries in the order our engine walks them.
# Usage: cdx_foreign_writes.sh BIN_DIR SOURCE_DIR
source "$(dirname "$0")/common.bash"
export_index_files XB_CDX_FOREIGN_PEER_OUT 'CdxForeignPeerExport.*'
grep -q '^walk' "$work/manifest" || { echo "nothing exported" >&2; exit 1; }
perl -MXBase::Index -e '
  my ($dir) = @ARGV;
  my ($checks, $failures) = (0, 0);
  open my $manifest, "<", "$dir/manifest" or die "no manifest: $!\n";
  while (my $line = <$manifest>) {
    chomp $line;
    my (undef, $file, $tag, $list) = split /\t/, $line;
    $checks++;
    my $index = XBase::Index->new("$dir/$file", tag => $tag, type => "C")
      or die "cannot open $file $tag: " . XBase::Index->errstr . "\n";
    $index->prepare_select or die $index->errstr;
    my @got;
    while (my @entry = $index->fetch) { push @got, $entry[1]; }
    open my $want, "<", "$dir/$list" or die "$list: $!\n";
    chomp(my @want = <$want>);
    if ("@got" ne "@want") {
      my $n = 0;
      $n++ while $n < @got && $n < @want && $got[$n] == $want[$n];
      print STDERR "FAIL: $file $tag: ", scalar(@got), " entries, ", scalar(@want),
        " expected; first difference at entry ", $n + 1, "\n";
      $failures++;
    }
  }
  print "$checks checks, $failures failures\n";
  exit($failures ? 1 : 0);
' "$work"
